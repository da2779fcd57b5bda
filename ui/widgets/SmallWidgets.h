#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>

class QLineEdit;
class QListWidget;

// A large tooltip at the mouse. ShowTip on the GUI thread shows it before it
// returns; the box itself is never shown.
class TipBox : public QWidget
{
    Q_OBJECT
public:
    explicit TipBox(QWidget* parent = nullptr);
    ~TipBox() override;

    void ShowTip(const char* text);

signals:
    void SigShowTip(const char* text);

public slots:
    // The text is UTF-8; a null text shows nothing.
    void SlotShowTip(const char* text);
};

// The buttons of the pricing and response forms.
class DPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit DPushButton(QWidget* parent = nullptr)
        : QPushButton(parent)
    {
    }
    explicit DPushButton(const QString& text, QWidget* parent = nullptr)
        : QPushButton(text, parent)
    {
    }
};

// A table with two export slots.
class MTableWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit MTableWidget(QWidget* parent = nullptr)
        : QTableWidget(parent)
    {
    }

public slots:
    void on_action_export_csv();
    void on_action_export_file();
};

// A combo box whose list rows carry check boxes; the edit shows the checked
// texts joined by ";".
class QMultiComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QMultiComboBox(QWidget* parent = nullptr);

    // One checkable row; `data` is what the choice collects for it.
    void AddCheckItem(const QString& text, const QString& data);
    QStringList ChosenData() const { return chosen; }
    QLineEdit* ChoiceEdit() const { return edit; }
    QListWidget* ListWidget() const { return list; }

public slots:
    // Rebuilds the choice from the checked rows.
    void OnStateChanged(int state);
    // Puts the chosen data texts back into the edit (for an owner to connect).
    void OnTextChanged(const QString& text);

private:
    QListWidget* list;
    QLineEdit* edit;
    QStringList chosen;
};
