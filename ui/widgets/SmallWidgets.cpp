/*
 * Holds small widgets that work independently of each other. The tip box passes its text through a
 * signal to the slot that shows it, the table exports itself to a file and reports success, and
 * the combo replaces its popup with a list of check boxes. In the combo, a change of any box
 * rebuilds both the collected data and the text in the edit.
 */
#include "ui/widgets/SmallWidgets.h"

#include "foundation/DialogSeam.h"
#include "ui/widgets/TableExport.h"

#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QToolTip>

TipBox::TipBox(QWidget* parent)
    : QWidget(parent)
{
    connect(this, &TipBox::SigShowTip, this, &TipBox::SlotShowTip);
}

TipBox::~TipBox()
{
    disconnect(this, &TipBox::SigShowTip, nullptr, nullptr);
}

void TipBox::ShowTip(const char* text)
{
    emit SigShowTip(text);
}

void TipBox::SlotShowTip(const char* text)
{
    if (!text)
        return;
    // Application-wide: later tooltips keep the large font.
    QToolTip::setFont(QFont(QStringLiteral("Times"), 30, QFont::Bold, false));
    QToolTip::showText(QCursor::pos(), QString::fromUtf8(text));
}

void MTableWidget::on_action_export_csv()
{
    // A relative name, so the file lands in the working directory and no dialog is shown.
    const QString path = QStringLiteral("exported.csv");
    if (ExportTableToFile(this, path))
        TellExported(this, path);
}

void MTableWidget::on_action_export_file()
{
    QString path = Dialogs::GetSaveFileName(this, QStringLiteral("表格内容存为:"), QString(),
                                            QStringLiteral("csv files (*.csv)"));
    // An empty path does not stop the export; it goes to this name in the working directory.
    if (path.isEmpty())
        path = QStringLiteral("CounterPosition.csv");
    if (ExportTableToFile(this, path))
        TellExported(this, path);
}

QMultiComboBox::QMultiComboBox(QWidget* parent)
    : QComboBox(parent)
    , list(new QListWidget(this))
    , edit(new QLineEdit(this))
{
    // The model has to be set before the view: a QListWidget works only with its own model, and
    // setView would otherwise try to give it the combo's.
    setModel(list->model());
    setView(list);
    edit->setReadOnly(true);
    setLineEdit(edit);
}

void QMultiComboBox::AddCheckItem(const QString& text, const QString& data)
{
    // The item itself has no text, only the data under UserRole; the visible text belongs to the
    // check box laid over the row.
    auto* item = new QListWidgetItem(list);
    item->setData(Qt::UserRole, data);
    auto* box = new QCheckBox(text, list);
    list->setItemWidget(item, box);
    connect(box, &QCheckBox::stateChanged, this, &QMultiComboBox::OnStateChanged);
}

void QMultiComboBox::OnStateChanged(int)
{
    // Rebuilt from nothing on each change, so the choice follows row order and not the order of
    // clicks.
    chosen.clear();
    QString display;
    for (int r = 0; r < list->count(); ++r) {
        QListWidgetItem* item = list->item(r);
        auto* box = qobject_cast<QCheckBox*>(list->itemWidget(item));
        if (!box || !box->isChecked())
            continue;
        display += box->text() + QLatin1Char(';');
        chosen << item->data(Qt::UserRole).toString();
    }
    // Two checked rows give "A;B;", cut here to "A;B".
    if (display.endsWith(QLatin1Char(';')))
        display.chop(1);
    if (!display.isEmpty()) {
        edit->setText(display);
        edit->setToolTip(display);
    } else {
        edit->clear();
    }
}

void QMultiComboBox::OnTextChanged(const QString&)
{
    // This shows the data strings, whereas OnStateChanged shows the check box texts.
    if (!chosen.isEmpty())
        edit->setText(chosen.join(QLatin1Char(';')));
}
