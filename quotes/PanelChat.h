#pragma once

#include "app/records/AccountUserLogin.h"
#include "quotes/ChatMessages.h"

#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QListWidget;
class QMatchComboBox;
class QPushButton;
class QTabWidget;
class QTextEdit;

class QListWidget;
struct ResponseRow;

// The text of a chat row (or of the QR code in its picture), unwrapped; true
// when it holds "结构".
bool ReadStructureFromChatRow(QListWidget* list, int row, QString& text);
// Fills the response from the row's text; false without a text row.
bool ReadQuoteFromChatRow(QListWidget* list, int row, ResponseRow& response);

// One conversation with one partner.
class PanelOneChat : public QWidget
{
    Q_OBJECT
public:
    PanelOneChat(const QString& partner, const AccountUserLogin* user, QWidget* parent = nullptr);

    QString Partner() const { return partner; }
    void SendText(const QString& text);
    void SendMessage(const ChatMessage& message);
    void AppendMessage(bool incoming, const ChatMessage& message);
    void SetMode(int mode);
    int Mode() const;

    // Takes a message sent from this window that the server hands back as
    // history: true when it is shown already.
    bool ClaimSent(const ChatMessage& message);

    QListWidget* MessageList() const { return list; }
    QTextEdit* Input() const { return input; }
    void SetAll(bool on);

public slots:
    void on_pushButton_pic_clicked();
    void on_pushButton_designer_clicked();
    void on_pushButton_extract_inquiry_clicked();
    void on_pushButton_extract_response_clicked();
    void on_pushButton_send_clicked();

private:
    QButtonGroup* modes = nullptr;
    QCheckBox* all = nullptr;
    QListWidget* list = nullptr;
    QTextEdit* input = nullptr;
    QString partner;
    const AccountUserLogin* user = nullptr;
    // Sent from here and shown, not yet seen back from the server.
    std::vector<ChatMessage> sent;
};

// The chat window: conversations as tabs, polled from the server.
class PanelChat : public QWidget
{
    Q_OBJECT
public:
    // The window, made when there is none.
    static PanelChat* Instance();
    // The window when one exists, else null; makes none.
    static PanelChat* Current();
    // The poll interval of windows made afterwards (tests shorten it).
    static void SetPollInterval(int ms);

    void StartPolling();
    bool Polling() const { return pollTimer != -1; }
    void SendTexts(const QString& receiver, const QStringList& texts);
    void SetChatMode(const QString& receiver, int mode);
    PanelOneChat* OpenChat(const QString& receiver);
    PanelOneChat* Chat(const QString& receiver) const;
    int ChatCount() const { return static_cast<int>(opened.size()); }
    QMatchComboBox* NameBox() const { return nameBox; }
    QTabWidget* Tabs() const { return tabs; }

    explicit PanelChat(QWidget* parent = nullptr);
    ~PanelChat() override;

public slots:
    void on_pushButton_search_clicked();
    void on_processing_search_talker_name_from_server(QString table, QString data, int status);
    void on_processing_receive_chat_message_from_server(QString table, QString data, int status);
    void on_processing_send_chat_message_from_server(QString table, QString receiver, int status);

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Asks the server for the messages waiting for the own nick name; with
    // history for the user's recent ones too.
    void Poll(bool history = false);
    // Closes every conversation and forgets what was shown (another user
    // logged in); the house desk's opens again.
    void CloseConversations();
    // Takes the logged-in user's record; true (the conversations closed) when
    // it is another user's.
    bool FollowCurrentUser();

    QTabWidget* tabs = nullptr;
    QMatchComboBox* nameBox = nullptr;
    int pollTimer = -1;
    std::map<QString, PanelOneChat*> byPartner;
    std::vector<PanelOneChat*> opened;
    std::unique_ptr<AccountUserLogin> user;
    // The server's numbers of the messages shown: a history sent again
    // (each login) adds only what is new.
    std::set<int> shownIds;
    // A history was asked for and not yet answered: the next poll asks again
    // (one refused under a name the user no longer holds).
    bool historyWanted = false;
};
