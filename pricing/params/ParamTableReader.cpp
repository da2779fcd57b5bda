#include "pricing/params/ParamTableReader.h"

#include "pricing/params/OptionStructure.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTableWidget>

#include <set>

namespace {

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

} // namespace

bool ReadParamCell(QTableWidget* table, int row, int column, const QString& name, QString& value)
{
    QWidget* widget = table->cellWidget(row, column);
    if (name == QStringLiteral("定价编号")) {
        const QLineEdit* edit = qobject_cast<QLineEdit*>(widget);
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
    }
    return true;
}

void ReadParamTableColumn(QTableWidget* table, OptionStructure& leg, int column)
{
    std::set<QString> names;
    CollectStructureParamNames(ItemText(table, 2, column), names);
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString name = ItemText(table, row, 0);
        if (names.count(name) == 0)
            continue;
        QString value;
        ReadParamCell(table, row, column, name, value);
        leg.AddParam(name, value);
        if (name == QStringLiteral("定价编号"))
            leg.SetPricingNo(value);
    }
}
