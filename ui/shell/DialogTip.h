#pragma once

#include <QDialog>

class QTextEdit;

// Pages through the tips of table `tip`, starting with tip 1; wraps at both
// ends. With one tip or none a page button says so instead.
class DialogTip : public QDialog
{
    Q_OBJECT
public:
    explicit DialogTip(QWidget* parent = nullptr);
    ~DialogTip() override;

    int CurrentTip() const { return current; }
    int TipCount() const { return count; }

public slots:
    void on_pushButton_prior_clicked();
    void on_pushButton_next_clicked();
    void on_pushButton_close_clicked();

private:
    void ShowCurrentTip();
    // True (after a box saying so) when there is no other tip to page to.
    bool SayWhenNoTips();

    int current = 1;
    int count = 1;
    QTextEdit* tipBox = nullptr;
};

// A stored tip as shown: the two-character sequences backslash-n and
// backslash-t become a line feed and a tab.
QString ExpandTipText(const QString& stored);
