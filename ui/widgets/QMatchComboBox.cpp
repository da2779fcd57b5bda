/*
 * Builds an editable combo whose items also feed its completer, so both are filled from the same
 * list.
 */
#include "ui/widgets/QMatchComboBox.h"

#include <QCompleter>

QMatchComboBox::QMatchComboBox(const QStringList& items, QWidget* parent)
    : QComboBox(parent)
{
    if (!items.isEmpty()) {
        addItems(items);
        InstallCompleter(items);
    }
    setEditable(true);
    setStyleSheet(QStringLiteral("QComboBox{combobox-popup: 1;}"));
    // setEditable gives the new line edit a default completer, so ours has to be set after it.
    if (matcher)
        setCompleter(matcher);
}

QMatchComboBox::~QMatchComboBox() = default;

void QMatchComboBox::SetItems(const QStringList& items)
{
    if (matcher) {
        // The completer is the combo's child, not the line edit's, so unhooking does not delete
        // it.
        setCompleter(nullptr);
        delete matcher;
        matcher = nullptr;
        clear();
    }
    addItems(items);
    InstallCompleter(items);
}

void QMatchComboBox::InstallCompleter(const QStringList& items)
{
    matcher = new QCompleter(items, this);
    matcher->setFilterMode(Qt::MatchContains);
    // A combo that is not editable yet has no line edit to complete.
    if (isEditable())
        setCompleter(matcher);
}
