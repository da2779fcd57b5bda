#pragma once

#include "admin/ProfileMessages.h"
#include "app/records/AccountUserLogin.h"

#include <QByteArray>
#include <QDialog>

class QLabel;
class QPushButton;

// Shows a stored picture (stream bytes, not Base64); constructing it runs it modally.
class DialogShowPicture : public QDialog
{
    Q_OBJECT
public:
    explicit DialogShowPicture(const QByteArray& bytes);

    QLabel* PictureLabel() const { return label; }

private:
    QByteArray picture;
    QLabel* label = nullptr;
};

// The logged-in user's own profile: edits on a copy of the record, sent to the
// server as one update; a new nick name is checked on the server first.
class DialogMyInfo : public QDialog
{
    Q_OBJECT
public:
    DialogMyInfo();

    void ShowInfo();

    const AccountUserLogin& Record() const { return user; }
    QLabel* ValueLabel(const QString& caption) const;
    QPushButton* CardButton() const { return cardButton; }
    bool SavePending() const { return savePending; }

public slots:
    void on_pushButton_modify_name_clicked();
    void on_pushButton_modify_password_clicked();
    void on_pushButton_modify_nick_name_clicked();
    void on_pushButton_modify_isReject_clicked();
    void on_pushButton_blackList_clicked();
    void on_pushButton_bind_wechat_clicked();
    void on_pushButton_input_email_clicked();
    void on_pushButton_mattachment_clicked();
    void on_pushButton_upload_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_cancel_clicked();
    void handle_data_updated(QString table, int status);
    void handle_search_nick_name_from_server(QString table, QString data, int status);

private:
    // Asks for a text of at most 32 characters; false when cancelled or refused.
    bool AskText(const QString& prompt, const QString& current, const QString& tooLong, QString& out);
    // What a save sends: the record with the edited values.
    ProfileFields EditedFields() const;

    AccountUserLogin user;
    // The edited values; labels show "无" for an empty one.
    QString userName;
    QString nickName;
    QString wechat;
    QString email;
    // As the dialog opened: 取消 asks about a save only after a change.
    ProfileFields opened;
    bool savePending = false;
    bool nickPending = false;

    QLabel* idLabel = nullptr;
    QLabel* passwordLabel = nullptr;
    QLabel* rejectLabel = nullptr;
    QLabel* blackCountLabel = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* nickLabel = nullptr;
    QLabel* wechatLabel = nullptr;
    QLabel* emailLabel = nullptr;
    QLabel* roleLabel = nullptr;
    QLabel* stateLabel = nullptr;
    QLabel* createdLabel = nullptr;
    QLabel* expireLabel = nullptr;
    QPushButton* cardButton = nullptr;
};
