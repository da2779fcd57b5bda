#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QJsonObject;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimerEvent;
class ScreenShot;

// "建议与意见:": a problem report or suggestion for the desk's server (way of
// contact, title, description with pictures). The report goes out as one JSON
// request 15/10; the server's reply 15/11 comes back through the signal hub.
// An accepted report clears the fields, closes the panel and locks "提交"
// for 120 seconds.
class PanelBugReport : public QWidget
{
    Q_OBJECT

public:
    PanelBugReport();
    ~PanelBugReport() override;

    // The server table the reports go to; only its replies concern the panel.
    static const char* const kTable;
    // Seconds "提交" stays locked after an accepted report.
    static constexpr int kLockSeconds = 120;

    // The description as sent: the text of every block joined without
    // separators, and Base64 of its first picture (empty when none).
    static void ReadDescription(const QTextEdit* edit, QString& plainText, QString& pictureText);

    QComboBox* ContactKind() const { return comboContact; }
    QLineEdit* Contact() const { return editContact; }
    QPushButton* SubmitButton() const { return buttonSubmit; }
    QLabel* StatusLabel() const { return labelStatus; }
    QLineEdit* Title() const { return editTitle; }
    QTextEdit* Description() const { return editDescription; }
    QString PictureText() const { return pictureText; }
    ScreenShot* Overlay() const { return screenShot; }
    int CountdownTimerId() const { return countdownTimerId; }
    int Countdown() const { return countdown; }
    // A report has been sent and its reply has not come yet.
    bool IsReportPending() const { return reportPending; }

public slots:
    void on_pushButton_report_clicked();
    void on_pushButton_clipboard_clicked();
    void on_pushButton_screen_clicked();
    void on_pushButton_upload_clicked();
    void handle_data_inserted(QString table, int status);

protected slots:
    void timerEvent(QTimerEvent* event) override;

private:
    QComboBox* comboContact = nullptr;
    QLineEdit* editContact = nullptr;
    QPushButton* buttonSubmit = nullptr;
    QLabel* labelStatus = nullptr;
    QLineEdit* editTitle = nullptr;
    QTextEdit* editDescription = nullptr;
    QString pictureText;
    ScreenShot* screenShot = nullptr;
    int countdownTimerId = -1;
    int countdown = kLockSeconds;
    bool reportPending = false;
};
