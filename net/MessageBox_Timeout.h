#pragma once

#include <QMessageBox>

// An information box that closes itself a set number of seconds after it is
// shown, when auto-close is on (or earlier through its buttons).
class MessageBox_Timeout : public QMessageBox
{
    Q_OBJECT

public:
    explicit MessageBox_Timeout(QWidget* parent = nullptr);

    void SetTimeout(int seconds) { timeout = seconds; }
    void SetAutoClose(bool on) { autoClose = on; }
    int Timeout() const { return timeout; }
    bool AutoClose() const { return autoClose; }
    int Elapsed() const { return elapsed; }

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int timeout = 0;
    bool autoClose = false;
    int elapsed = 0;
    int timerId = 0;
};
