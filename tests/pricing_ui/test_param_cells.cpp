#include "pricing_ui/pricing_panel/ParamTable.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

QImage Shot(QTableWidget& table)
{
    QApplication::processEvents();
    return table.grab().toImage();
}

} // namespace

// The knock-out observation cell shows its dates in its own label only: the
// whole list the read-back keeps in the item underneath never shows through,
// selected or not.
TEST(ParamCells, ObservationDatesShowOnlyInTheirLabel)
{
    const QString dates = QStringLiteral("20270315_20270414_20270514_20270615");
    QTableWidget table(1, 2);
    table.setColumnWidth(1, 160);
    table.resize(400, 120);
    ASSERT_TRUE(CreateParamCellEditor(&table, 0, 1, QStringLiteral("敲出观察日"), dates, {}, {}));
    table.show();
    ASSERT_NE(table.cellWidget(0, 1), nullptr);
    const QLabel* label = table.cellWidget(0, 1)->findChild<QLabel*>(QStringLiteral("ob"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(dates.startsWith(label->text()));
    EXPECT_EQ(table.item(0, 1)->text(), dates) << "kept for the read-back";

    for (bool selected : {false, true}) {
        table.item(0, 1)->setSelected(selected);
        table.item(0, 1)->setText(dates);
        const QImage shown = Shot(table);
        table.item(0, 1)->setText(QString());
        EXPECT_EQ(Shot(table), shown) << (selected ? "selected" : "not selected");
    }
}
