#include "MarketDataTestSupport.h"

#include "marketdata_ui/data_market/DialogDataMarket.h"
#include "support/TestLog.h"

#include <QJsonDocument>
#include <QTableWidget>

namespace {

QJsonObject Reply(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Replies reach the table they name; the overview never needs the server to show them.
TEST(OverviewReplies, EachReplyFillsTheTableItNames)
{
    MarketDataTest::Securities securities;
    DialogDataMarket market;
    PanelDataOverview* o = market.Overview();

    // Code list: the name from the security store, INV_SECU for an unknown code.
    o->handle_data_download(Reply(
        R"({"table":"volatility_surface","saveParams":{"target":"GUI","isSecuList":true},"data":"'000905.SH',60;$$;'123456.SZ',3;$$;'x'"})"));
    ASSERT_EQ(o->vol.list->rowCount(), 2);
    EXPECT_EQ(o->vol.list->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(o->vol.list->item(0, 2)->text(), "中证500");
    EXPECT_EQ(o->vol.list->item(1, 2)->text(), "INV_SECU");
    EXPECT_EQ(o->vol.list->item(1, 3)->text(), "3");

    // A row with a field too many stops the filling there, logged.
    const int mark = TestLog::Mark();
    o->handle_data_download(Reply(
        R"({"table":"table_producer","saveParams":{"target":"GUI"},"data":"'A','20240102',12;$$;'B','20240103',5,9;$$;'C','20240104',1"})"));
    ASSERT_EQ(o->tableWidget_producer->rowCount(), 1);
    EXPECT_EQ(o->tableWidget_producer->item(0, 0)->text(), "A");
    EXPECT_TRUE(TestLog::MessagesSince(mark).join('\n').contains(
        "[PanelDataOverview] tableWidget col[3] doesn't match with data[4]"));

    // Description rows gather, each led by the table's display name.
    for (const char* table : {"risk_free_rate", "dividend_rate"})
        o->handle_data_download(Reply(
            QString(R"({"table":"%1","saveParams":{"target":"GUI","isDescription":true},"data":"'20240103',4,'20240101',3,'-',12"})")
                .arg(table)
                .toUtf8()));
    ASSERT_EQ(o->tableWidget_description->rowCount(), 2);
    EXPECT_EQ(o->tableWidget_description->item(0, 0)->text(), "无风险利率");
    EXPECT_EQ(o->tableWidget_description->item(1, 0)->text(), "分红率");
    EXPECT_EQ(o->tableWidget_description->item(1, 5)->text(), "-");

    // A table the overview does not show is ignored.
    o->handle_data_download(Reply(R"({"table":"chat","saveParams":{"target":"GUI"},"data":"'a','b'"})"));
    EXPECT_EQ(o->quote.statistics->rowCount(), 0);
}

} // namespace
