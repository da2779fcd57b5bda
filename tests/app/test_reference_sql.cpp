#include "SqlFixture.h"

#include "app/ReferenceSql.h"
#include "app/records/ResponseRow.h"

using SqlTest::TrickyTexts;

namespace {
class ReferenceSqlTest : public SqlTest::Fixture
{
};
} // namespace

TEST_P(ReferenceSqlTest, EnumerationListGivesTheFifthColumnInValueOrder)
{
    Run("insert into enumeration_dict values (2, 3, 'cat', 'c', '银行')");
    Run("insert into enumeration_dict values (2, 1, 'cat', 'a', '券商')");
    Run("insert into enumeration_dict values (3, 1, 'type', 'x', '私募')");
    Run("insert into enumeration_dict values (2, 2, 'cat', 'b', ?)", {"O'Neil"});
    QStringList items{"-"};
    EXPECT_EQ(LoadEnumerationDict(2, items), 3);
    EXPECT_EQ(items, (QStringList{"-", "券商", "O'Neil", "银行"}));
    items.clear();
    EXPECT_EQ(LoadEnumerationDict(9, items), 0);
    EXPECT_TRUE(items.isEmpty());
}

TEST_P(ReferenceSqlTest, MaxClientAccountIsZeroOnAnEmptyTable)
{
    EXPECT_EQ(GetMaxClientAccount(), "0");
    Run("insert into client_basic_info (ClientID, ClientName, ClientAccount) values ('C1', 'a', 880003)");
    Run("insert into client_basic_info (ClientID, ClientName, ClientAccount) values ('C2', 'b', 880001)");
    EXPECT_EQ(GetMaxClientAccount(), "880003");
}

TEST_P(ReferenceSqlTest, ValueListsAppendDistinctValues)
{
    int n = 0;
    for (const QString who : {"张三", "李四", "张三"})
        Run("insert into inquiry (InquiryNO, Initiator) values (?, ?)", {QString("P%1").arg(++n), who});
    QStringList initiators{"kept"};
    EXPECT_EQ(LoadInquiryInitiators(initiators), 3);
    initiators.sort();
    EXPECT_EQ(initiators, (QStringList{"kept", "张三", "李四"}));

    Run("insert into risk_free_rate values ('GC', 'wind', '20210104', '1D', 0.02)");
    Run("insert into risk_free_rate values ('GC', 'own', '20210104', '1M', 0.02)");
    Run("insert into risk_free_rate values ('SHIBOR', 'own', '20210104', '1M', 0.02)");
    Run("insert into dividend_rate values ('000905.SH', 'div', '20210104', '1Y', 0.01)");
    Run("insert into volatility_surface values ('510050.SH', '20210104', 'vol', '', '1M', 100, 0.2)");
    QStringList classes;
    LoadRiskFreeRateClasses(classes);
    classes.sort();
    EXPECT_EQ(classes, (QStringList{"GC", "SHIBOR"}));
    QStringList sources;
    LoadDataSources(sources);
    sources.sort();
    EXPECT_EQ(sources, (QStringList{"div", "own", "vol", "wind"}));
}

TEST_P(ReferenceSqlTest, ResponseUpdateMarksQuotedOrAwaitingAndKeepsTexts)
{
    for (const QString& text : TrickyTexts()) {
        Run("insert into response values (null, ?, ?, '', '待回应', '', '-', 0)", {"P" + text, "券商" + text});
        ResponseRow row;
        row.InquiryNO = "P" + text;
        row.CounterParty = "券商" + text;
        row.param = "{\"波动率\":\"" + text + "\"}";
        row.response = "5.2%" + text;
        row.responsetime = "20210104 10:00:00";
        row.notional = 12345678.0;
        row.Update();
        QList<QVariantList> rows = Rows("select responsetype, param, response, notional, responsetime from response "
                                        "where InquiryNO = ? and CounterParty = ?",
                                        {row.InquiryNO, row.CounterParty});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toString(), "已报价");
        EXPECT_EQ(rows[0][1].toString(), row.param);
        EXPECT_EQ(rows[0][2].toString(), row.response);
        EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 12345700.0);
        EXPECT_EQ(rows[0][4].toString(), row.responsetime);

        row.response.clear();
        row.Update();
        rows = Rows("select responsetype, response from response where InquiryNO = ?", {row.InquiryNO});
        EXPECT_EQ(rows[0][0].toString(), "待回应");
        EXPECT_EQ(rows[0][1].toString(), "");
    }
    EXPECT_EQ(Value("select count(*) from response").toInt(), TrickyTexts().size());
}

VELK_SQL_BACKENDS(ReferenceSqlTest);
