/*
 * Turns one column of a parameter table back into the parameters of a leg. The structure named in
 * the column decides which rows count, and the parameter name in column 0 decides how a cell is
 * read: from an editor widget, or from the item's text. Rate cells carry two texts, the short one
 * shown and the exact one under kParamExactTextRole; writing and reading both derive the shown
 * text through RateDisplayText, which is how an unedited cell is recognised.
 */
#include "pricing/params/ParamTableReader.h"

#include "foundation/NumberFormat.h"
#include "pricing/params/OptionStructure.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTableWidget>

#include <cmath>
#include <set>

namespace {

// A parameter whose cell holds a combo box must be listed here, otherwise its cell is read as a
// plain item.
bool IsComboName(const QString& name)
{
    static const char* const kComboNames[] = {"形式", "敲出方向", "敲入方向", "方向",
                                               "行权方式", "交易", "价格模式", "香草期权类型"};
    for (const char* combo : kComboNames)
        if (name == QString::fromUtf8(combo))
            return true;
    return false;
}

QString ItemText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The figure as a rate cell shows it; empty when the text is no finite number.
QString RateDisplayText(const QString& value)
{
    bool ok = false;
    const double x = value.trimmed().toDouble(&ok);
    return ok && std::isfinite(x) ? NumberTextOrDash(x) : QString();
}

} // namespace

bool IsRateParamName(const QString& name)
{
    return name == QStringLiteral("波动率") || name == QStringLiteral("分红率") || name == QStringLiteral("无风险利率");
}

void SetRateCellText(QTableWidgetItem* item, const QString& value)
{
    const QString shown = RateDisplayText(value);
    item->setText(shown.isEmpty() ? value : shown);
    item->setData(kParamExactTextRole, value);
}

bool ReadParamCell(QTableWidget* table, int row, int column, const QString& name, QString& value)
{
    QWidget* widget = table->cellWidget(row, column);
    if (name == QStringLiteral("定价编号")) {
        const QLineEdit* edit = qobject_cast<QLineEdit*>(widget);
        // The "sn" edit is either the cell's widget itself or a child of a container widget.
        if (!edit || edit->objectName() != QLatin1String("sn"))
            edit = widget ? widget->findChild<QLineEdit*>(QStringLiteral("sn")) : nullptr;
        if (edit)
            value = edit->text();
    } else if (name == QStringLiteral("起始日") || name == QStringLiteral("到期日")) {
        if (const QDateTimeEdit* edit = qobject_cast<QDateTimeEdit*>(widget))
            value = edit->date().toString(QStringLiteral("yyyyMMdd"));
    } else if (IsComboName(name)) {
        if (const QComboBox* combo = qobject_cast<QComboBox*>(widget))
            value = combo->currentText();
    } else if (name == QStringLiteral("名义本金")) {
        // The display groups thousands with ",".
        value = ItemText(table, row, column).remove(QLatin1Char(','));
    } else {
        value = ItemText(table, row, column);
        // An untouched rate cell stands for the leg's own text; a typed one for itself.
        const QTableWidgetItem* item = table->item(row, column);
        const QVariant exact = item ? item->data(kParamExactTextRole) : QVariant();
        if (exact.isValid() && IsRateParamName(name)) {
            const QString stored = exact.toString();
            const QString shown = RateDisplayText(stored);
            // A stored 0.0234567891 shows as 0.0234568; while the cell still reads so, the stored
            // text is returned. Typing the shown digits again counts as untouched too.
            if (value == (shown.isEmpty() ? stored : shown))
                value = stored;
        }
    }
    return true;
}

void ReadParamTableColumn(QTableWidget* table, OptionStructure& leg, int column)
{
    std::set<QString> names;
    // When no names are collected, no row matches below and the leg gets nothing.
    CollectStructureParamNames(ItemText(table, 2, column), names);
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString name = ItemText(table, row, 0);
        if (names.count(name) == 0)
            continue;
        QString value;
        ReadParamCell(table, row, column, name, value);
        leg.AddParam(name, value);
        // The pricing number is a field of its own beside the parameter map, so AddParam alone
        // would not set it.
        if (name == QStringLiteral("定价编号"))
            leg.SetPricingNo(value);
    }
}
