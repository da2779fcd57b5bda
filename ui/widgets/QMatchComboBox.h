#pragma once

#include <QComboBox>
#include <QStringList>

class QCompleter;

// An editable combo box whose completer offers every item that contains the
// typed text.
class QMatchComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QMatchComboBox(const QStringList& items = QStringList(), QWidget* parent = nullptr);
    ~QMatchComboBox() override;

    // Replaces the items and the completer.
    void SetItems(const QStringList& items);

private:
    void InstallCompleter(const QStringList& items);

    QCompleter* matcher = nullptr;
};
