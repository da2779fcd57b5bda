#pragma once

#include <QDialog>

class QPushButton;

// The user's positions and funds, confirmed before trading. While the dialog
// is open the application is in research mode (trading mode 1); only "确认"
// puts it back to trading (0). Mode 0 is the start-of-day confirmation, mode 1
// the main window's position action.
class DialogAccountPosition : public QDialog
{
    Q_OBJECT
public:
    // The exec() result after the user chose to end the program ("退出", Yes):
    // the caller ends the program in order.
    enum { QuitResult = 2 };

    explicit DialogAccountPosition(int mode, QWidget* parent = nullptr);
    ~DialogAccountPosition() override;

    int Mode() const { return mode; }
    bool QuitRequested() const { return quitRequested; }

public slots:
    void on_pushButton_confirm_clicked();
    void on_pushButton_quit_clicked();

private:
    const int mode;
    bool quitRequested = false;
};
