// Reading legs back from the parameter table of the pricing and entry
// windows (widgets under the offscreen platform).

#include "pricing/params/OptionStructure.h"
#include "pricing/params/ParamTableReader.h"
#include "tests/pricing/LegTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The pricing number's cell: a frame with a label and the "sn" edit inside.
QWidget* NumberCell(const QString& number, const QString& editName = QStringLiteral("sn"))
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->addWidget(new QLabel(QStringLiteral("#")));
    auto* inner = new QWidget;
    auto* innerLayout = new QHBoxLayout(inner);
    auto* edit = new QLineEdit(number);
    edit->setObjectName(editName);
    innerLayout->addWidget(edit);
    layout->addWidget(inner);
    return cell;
}

QComboBox* Combo(const QStringList& items, int current)
{
    auto* combo = new QComboBox;
    combo->addItems(items);
    combo->setCurrentIndex(current);
    return combo;
}

// Names in column 0; each further column one leg, filled by the caller.
class ParamTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        const QStringList names = {U("定价编号"), U("交易"),     U("结构"),     U("起始日"),   U("到期日"),
                                   U("名义本金"), U("敲出障碍价"), U("理论估值"), U("敲出障碍价"), U("波动率"),
                                   U("行权价"),   U("价格模式"),  U("期限")};
        table.setRowCount(names.size());
        table.setColumnCount(4);
        for (int row = 0; row < names.size(); ++row)
            table.setItem(row, 0, new QTableWidgetItem(names[row]));
    }

    void Item(int row, int column, const QString& text) { table.setItem(row, column, new QTableWidgetItem(text)); }

    // A snowball leg as the pricing window shows it.
    void FillSnowball(int column)
    {
        table.setCellWidget(0, column, NumberCell(QStringLiteral("P202401020009")));
        table.setCellWidget(1, column, Combo({U("买"), U("卖")}, 1));
        Item(2, column, U("雪球"));
        table.setCellWidget(3, column, new QDateEdit(QDate(2024, 1, 2)));
        table.setCellWidget(4, column, new QDateTimeEdit(QDateTime(QDate(2025, 1, 2), QTime(9, 30))));
        Item(5, column, QStringLiteral("1,000,000"));
        Item(6, column, QStringLiteral("103"));
        Item(7, column, QStringLiteral("5.2"));
        Item(8, column, QStringLiteral("999"));
        Item(9, column, QStringLiteral("0.25"));
        Item(10, column, QStringLiteral("100"));
        table.setCellWidget(11, column, Combo({U("数值"), U("百分比")}, 1));
    }

    legtest::LegDatabase db{TestDb::Backend::SQLite};
    legtest::LoadedDictionary dictionary;
    QTableWidget table;
};

TEST_F(ParamTable, ReadsEachCellFromWhatItHolds)
{
    FillSnowball(1);
    OptionStructure leg;
    ReadParamTableColumn(&table, leg, 1);

    EXPECT_EQ(leg.PricingNo(), QStringLiteral("P202401020009"));
    EXPECT_EQ(leg.GetParam(U("定价编号")), QStringLiteral("P202401020009"));
    EXPECT_EQ(leg.GetParam(U("交易")), U("卖"));
    EXPECT_EQ(leg.GetParam(U("结构")), U("雪球"));
    EXPECT_EQ(leg.GetParam(U("起始日")), QStringLiteral("20240102"));
    EXPECT_EQ(leg.GetParam(U("到期日")), QStringLiteral("20250102"));
    EXPECT_EQ(leg.GetParam(U("名义本金")), QStringLiteral("1000000"));  // thousands separators dropped
    EXPECT_EQ(leg.GetParam(U("敲出障碍价")), QStringLiteral("103"));    // the first row of a name wins
    EXPECT_EQ(leg.GetParam(U("波动率")), QStringLiteral("0.25"));       // pricing group
    EXPECT_EQ(leg.GetParam(U("价格模式")), U("百分比"));
    EXPECT_EQ(leg.GetParam(U("期限")), QString());                      // a row without its item reads empty
    EXPECT_EQ(leg.GetParam(U("理论估值")), U("-"));                      // an output is no parameter
    EXPECT_EQ(leg.GetParam(U("行权价")), U("-"));                        // not a snowball parameter
    EXPECT_EQ(leg.Params().size(), 10u);
}

TEST_F(ParamTable, WidgetCellsWithoutTheirWidgetLeaveTheValue)
{
    FillSnowball(1);
    // The number cell holds an edit, but not one named "sn".
    table.setCellWidget(0, 2, NumberCell(QStringLiteral("P9"), QStringLiteral("other")));
    Item(2, 2, U("雪球"));
    Item(5, 2, QStringLiteral("2,500"));
    OptionStructure leg;
    ReadParamTableColumn(&table, leg, 2);
    EXPECT_EQ(leg.PricingNo(), QString());
    EXPECT_EQ(leg.GetParam(U("定价编号")), QString());
    EXPECT_EQ(leg.GetParam(U("交易")), QString());
    EXPECT_EQ(leg.GetParam(U("起始日")), QString());
    EXPECT_EQ(leg.GetParam(U("名义本金")), QStringLiteral("2500"));

    QString value = QStringLiteral("kept");
    EXPECT_TRUE(ReadParamCell(&table, 3, 2, U("起始日"), value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_TRUE(ReadParamCell(&table, 1, 2, U("交易"), value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_TRUE(ReadParamCell(&table, 0, 2, U("定价编号"), value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_TRUE(ReadParamCell(&table, 3, 1, U("起始日"), value));
    EXPECT_EQ(value, QStringLiteral("20240102"));
    // The edit itself as the cell widget.
    auto* bare = new QLineEdit(QStringLiteral("P7"));
    bare->setObjectName(QStringLiteral("sn"));
    table.setCellWidget(0, 3, bare);
    EXPECT_TRUE(ReadParamCell(&table, 0, 3, U("定价编号"), value));
    EXPECT_EQ(value, QStringLiteral("P7"));
}

TEST_F(ParamTable, UnknownStructureStillReadsTheGeneralAndPricingRows)
{
    FillSnowball(1);
    Item(2, 1, U("不存在"));
    OptionStructure leg;
    ReadParamTableColumn(&table, leg, 1);
    EXPECT_EQ(leg.GetParam(U("结构")), U("不存在"));
    EXPECT_EQ(leg.GetParam(U("名义本金")), QStringLiteral("1000000"));
    EXPECT_EQ(leg.GetParam(U("波动率")), QStringLiteral("0.25"));
    EXPECT_EQ(leg.GetParam(U("敲出障碍价")), U("-"));

    // A leg column without a structure item reads the same groups.
    OptionStructure blank;
    ReadParamTableColumn(&table, blank, 3);
    EXPECT_EQ(blank.GetParam(U("波动率")), QString());
    EXPECT_EQ(blank.GetParam(U("敲出障碍价")), U("-"));
}

} // namespace
