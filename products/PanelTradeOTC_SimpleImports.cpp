/*
 * Runs the CSV imports behind three of the panel's buttons and reports what was not taken. The
 * vanilla and snowball buttons share ImportTypedCsv, while the columnar one has its own path
 * because its importer can stop part way. Each path asks for a file, imports into the book chosen
 * in comboBox_importBook, reports through ReportImport, then runs the query again so the list
 * shows the new trades.
 */
#include "products/PanelTradeOTC_Simple.h"

#include "foundation/DialogSeam.h"
#include "products/TradeImports.h"

#include <QComboBox>
#include <QDir>

namespace {

QString JoinLines(const QList<int>& lines)
{
    QStringList texts;
    for (int line : lines)
        texts << QString::number(line);
    return texts.join(QLatin1Char(','));
}

// The end of an import: numbers already booked, trades refused for their
// book, then lines not taken.
void ReportImport(QWidget* parent, const ImportOutcome& outcome)
{
    // Each list has its own message and an empty list shows none, so an import with nothing to
    // report ends without a dialog.
    if (!outcome.repeated.isEmpty())
        Dialogs::Critical(parent, QStringLiteral("错误"),
                          QStringLiteral("以下插入失败，成交编号重复:\n") + outcome.repeated.join(QLatin1Char(',')));
    if (!outcome.notBooked.isEmpty())
        Dialogs::Critical(parent, QStringLiteral("错误"),
                          QStringLiteral("以下成交未导入:\n") + outcome.notBooked.join(QLatin1Char('\n')));
    if (!outcome.badLines.isEmpty())
        Dialogs::Critical(parent, QStringLiteral("错误"),
                          QStringLiteral("以下行格式错误，未导入:\n") + JoinLines(outcome.badLines));
}

} // namespace

void PanelTradeOTC_Simple::on_pushButton_snowball_clicked()
{
    ImportTypedCsv(true);
}

void PanelTradeOTC_Simple::on_pushButton_vanilla_clicked()
{
    ImportTypedCsv(false);
}

void PanelTradeOTC_Simple::ImportTypedCsv(bool structured)
{
    const QString path = Dialogs::GetOpenFileName(
        this, structured ? QStringLiteral("打开雪球文件") : QStringLiteral("打开香草期权csv文件"), QDir::currentPath(),
        QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    // The flag picks both the dialog title above and the parser here, so the two must stay in
    // step.
    const ImportOutcome outcome = ImportCsvTrades(structured ? CsvTradeKind::Structured : CsvTradeKind::Vanilla,
                                                  path, comboBox_importBook->currentText());
    if (!outcome.loaded) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("加载文件失败，请检查文件格式"));
        return;
    }
    // Reported before the list is read again; the query runs even when some lines were refused,
    // since others may have been booked.
    ReportImport(this, outcome);
    on_pushButton_query_clicked();
}

void PanelTradeOTC_Simple::on_pushButton_column_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("打开场外期权文件"), QDir::currentPath(),
                                                  QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    const ImportOutcome outcome = ImportColumnarTrades(path, comboBox_importBook->currentText(), this);
    // A stopped import ends here, with neither a report nor a fresh query.
    if (outcome.stopped)
        return;
    ReportImport(this, outcome);
    on_pushButton_query_clicked();
}
