/*
 * Drives the market data window end to end: a client logs in to a local desk server, sends
 * overview queries and downloads, and the cases check the tables, the message boxes and the rows
 * saved locally. The fixture starts the server first, then the recorders, then the client, and
 * takes them down in the reverse order. Replies arrive through the event loop, so a case clicks,
 * pumps until the result shows, and only then compares. Scripted answers must be queued before the
 * click that raises a box. The final case checks the wording of download results without server or
 * window.
 */
#include "MarketDataTestSupport.h"

#include "../net/ClientTestSupport.h"
#include "marketdata_ui/MarketDataPanels.h"
#include "trading/Shots.h"
#include "marketdata_ui/data_market/DataMarketQueries.h"
#include "marketdata_ui/data_market/DialogCopySource.h"
#include "marketdata_ui/data_market/DialogDataMarket.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/ProtocolJson.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ServerTableSync.h"
#include "stores/Calendar.h"
#include "net/DispatchTargets.h"
#include "support/LayoutFit.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

using namespace ClientTest;

// A cell without an item becomes an empty entry, so the list is as long as the table has rows and
// a gap shows up in the comparison.
QStringList Column(QTableWidget* table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return texts;
}

// The desk server's demo curves stand on the last three open days up to today.
QDate OpenDate(int back = 0)
{
    // Each step back goes one day and then on past closed days, so the argument counts open days,
    // not calendar days. With weekends closed, one step back from a Monday gives Friday.
    QDate day = DemoLatestOpenDay(QDate::currentDate());
    for (int i = 0; i < back; ++i) {
        day = day.addDays(-1);
        while (!DemoOpenDay(day))
            day = day.addDays(-1);
    }
    return day;
}

QString Today(int back = 0)
{
    return OpenDate(back).toString("yyyyMMdd");
}

// The data market against the local desk server over TCP, logged in as the
// demo user, with a local database of the backend.
class DataMarket : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        Start({});
    }

    // Kept apart from SetUp so that a case can tear everything down and start again with a changed
    // server database. The callback is handed to the desk fixture, which must exist before the
    // client can be given its port.
    void Start(const std::function<void(QSqlDatabase&)>& prepare)
    {
        desk = std::make_unique<NetTest::DeskFixture>(prepare);
        ASSERT_TRUE(desk->ok());
        hub = std::make_unique<HubRecorder>();
        // Installed before the login, so that the saver is in place before any table data can
        // reach the client.
        DispatchTargets::InstallTableSaver(&SaveServerTableData);
        targets = std::make_unique<TargetRecorder>();
        ClientOptions options;
        options.port = desk->Server().Port();
        options.backend = GetParam();
        env = std::make_unique<ClientEnv>(options);
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
        Login(MakeLoginRequest("demo", "demo123"));
        ASSERT_TRUE(targets->WaitFor("login"));
        ASSERT_EQ(targets->Of("login")[0].info.ResultCode, 4);
        // The login answer alone does not mean that the user's details are in. The cases read the
        // name and the allowance, so the start waits until one of them shows the demo user.
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().DownloadLimit < 1000 || CurrentUserName() == "demo"; }));
        RegisterMarketDataPanels();
    }

    // The client goes before the server it talks to. Resetting an empty pointer does nothing, so
    // this may run after a start that stopped halfway, and a case may call it early and start
    // anew.
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        DispatchTargets::InstallTableSaver(nullptr);
        env.reset();
        targets.reset();
        hub.reset();
        desk.reset();
    }

    // A failed expectation here does not end the case, so each caller still asserts that the
    // pointer is not null.
    DialogDataMarket* Open()
    {
        auto* market = qobject_cast<DialogDataMarket*>(GetPanel(124));
        EXPECT_NE(market, nullptr);
        return market;
    }

    // The source is optional because a group may have no source box. The daily quote calls pass an
    // empty source.
    static void SetGroup(PanelDataOverview::Group& g, const QString& key, const QString& source, const QDate& from,
                         const QDate& to)
    {
        g.key->setText(key);
        if (g.source)
            g.source->setCurrentText(source);
        g.begin->setDate(from);
        g.end->setDate(to);
    }

    // Joins the columns of a row with '|' and sorts the rows, so comparisons do not depend on the
    // order the database returns. A failing statement yields its error text as the only row, which
    // then appears in the failed comparison.
    QStringList Local(const QString& sql)
    {
        QStringList rows;
        QSqlQuery q(GetDatabase()->Connection());
        if (!q.exec(sql))
            return {q.lastError().text()};
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join('|');
        }
        rows.sort();
        return rows;
    }

    std::unique_ptr<NetTest::DeskFixture> desk;
    std::unique_ptr<HubRecorder> hub;
    std::unique_ptr<TargetRecorder> targets;
    std::unique_ptr<ClientEnv> env;
};

// One long walk through the overview in which later steps lean on earlier ones: the double-click
// sets the sources, and the searches reuse tables that are already filled. Changing the order
// changes what the waits have to look for.
TEST_P(DataMarket, OverviewShowsWhatTheServerHolds)
{
    DialogDataMarket* market = Open();
    ASSERT_NE(market, nullptr);
    EXPECT_EQ(market->windowTitle(), "估值数据集市");
    ASSERT_EQ(market->Tabs()->count(), 1);
    EXPECT_EQ(market->Tabs()->tabText(0), "市场数据概览");
    // The overview tab has no button on its right side, where a close button would sit.
    EXPECT_EQ(market->Tabs()->tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    PanelDataOverview* o = market->Overview();

    // Opening sends the three lists and the producers, none counted.
    ASSERT_TRUE(PumpUntil([&] {
        // The four answers come separately, so all of them are awaited before the messages are
        // counted and the cells compared.
        return o->tableWidget_producer->rowCount() == 2 && o->vol.list->rowCount() == 1 &&
               o->dividend.list->rowCount() == 1 && o->rate.list->rowCount() == 1;
    })) << Column(o->tableWidget_producer, 0).join(',').toStdString();
    int queries = 0;
    for (const auto& r : desk->Server().Received()) {
        // The server also records other messages, such as the login, so only those of the query
        // kind are counted.
        if (r.type != 15 || r.subtype != 0)
            continue;
        ++queries;
        EXPECT_EQ(PayloadObject(r.payload).value("isNotCheckLimit").toBool(), true);
    }
    EXPECT_EQ(queries, 4);
    EXPECT_EQ(Column(o->tableWidget_producer, 0), (QStringList{"Brennic估值", "万得估值"}));
    EXPECT_EQ(Column(o->tableWidget_producer, 1), (QStringList{Today(2), Today(2)}));
    // Each producer's 84 is the sum of its rows in three tables: 60 surface rows, 12 dividend rows
    // and 12 rate rows. The lists agree, as 120 surface rows and 24 rate rows are split between
    // two sources.
    EXPECT_EQ(Column(o->tableWidget_producer, 2), (QStringList{"84", "84"}));
    EXPECT_EQ(Column(o->vol.list, 1), QStringList{"000905.SH"});
    EXPECT_EQ(Column(o->vol.list, 3), QStringList{"120"});
    EXPECT_EQ(Column(o->rate.list, 1), QStringList{"GC"});
    EXPECT_EQ(Column(o->rate.list, 2), QStringList{"24"});
    // The "来源" boxes offer the sources there are, the own one first.
    for (const PanelDataOverview::Group* g : {&o->vol, &o->dividend, &o->rate}) {
        QStringList choices;
        for (int i = 0; i < g->source->count(); ++i)
            choices << g->source->itemText(i);
        EXPECT_EQ(choices, (QStringList{"Brennic估值", "万得估值"})) << g->table.toStdString();
        EXPECT_EQ(g->source->currentText(), "Brennic估值");
    }
    SaveShot(market, "demo-124");

    // Double-click on any cell of a producer: its description, one row per table.
    o->on_tableWidget_producer_cellDoubleClicked(1, 2);
    EXPECT_EQ(o->vol.source->currentText(), "万得估值");
    EXPECT_EQ(o->rate.source->currentText(), "万得估值");
    ASSERT_TRUE(PumpUntil([&] { return o->tableWidget_description->rowCount() == 3; }));
    // Sorted because the order of the three rows is not part of what is checked. The loop below
    // likewise reads the kind from the row itself.
    QStringList kinds = Column(o->tableWidget_description, 0);
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"分红率", "无风险利率", "波动率"}));
    for (int r = 0; r < 3; ++r) {
        const QString kind = o->tableWidget_description->item(r, 0)->text();
        EXPECT_EQ(o->tableWidget_description->item(r, 1)->text(), Today()) << kind.toStdString();
        // Three matches the open days the demo curves cover, from two open days back up to today.
        EXPECT_EQ(o->tableWidget_description->item(r, 4)->text(), "3");
        EXPECT_EQ(o->tableWidget_description->item(r, 5)->text(), kind == "无风险利率" ? "-" : "1");
    }

    // Group search: the whole history beside the span.
    SetGroup(o->vol, " 000905.SH ", "Brennic估值", OpenDate(1), OpenDate());
    o->on_pushButton_vol_search_clicked();
    ASSERT_TRUE(PumpUntil([&] { return o->vol.statistics->rowCount() == 1; }));
    QStringList row;
    for (int c = 0; c < 8; ++c)
        row << o->vol.statistics->item(0, c)->text();
    // The code was typed with blanks around it and comes back without them. The source holds 60
    // rows on 3 days, 20 a day, so the span of two days counts 40 rows and 2 days.
    EXPECT_EQ(row, (QStringList{"000905.SH", "Brennic估值", Today(), Today(2), "60", "3", "40", "2"}));
    // A span that holds none of the rows: the join brings no counts, which
    // read 0 (they read "NULL").
    SetGroup(o->vol, "000905.SH", "Brennic估值", QDate(2001, 1, 1), QDate(2001, 1, 2));
    o->on_pushButton_vol_search_clicked();
    // The previous search left one row standing, so the row count alone would be met at once. The
    // wait also needs the old 40 to go, and it tests the count first because an empty table has no
    // item to read.
    ASSERT_TRUE(PumpUntil([&] {
        return o->vol.statistics->rowCount() == 1 && o->vol.statistics->item(0, 6)->text() != "40";
    }));
    row.clear();
    for (int c = 0; c < 8; ++c)
        row << o->vol.statistics->item(0, c)->text();
    EXPECT_EQ(row, (QStringList{"000905.SH", "Brennic估值", Today(), Today(2), "60", "3", "0", "0"}));
    SetGroup(o->quote, "600000.SH", "", QDate(2001, 1, 1), QDate(2001, 1, 2));
    o->on_pushButton_daily_quote_search_clicked();
    ASSERT_TRUE(PumpUntil([&] { return o->quote.statistics->rowCount() == 1; }));
    EXPECT_EQ(o->quote.statistics->item(0, 5)->text(), "0");
    EXPECT_EQ(o->quote.statistics->item(0, 6)->text(), "0");

    // Daily quotes with no code: every code within the span.
    SetGroup(o->quote, "", "", QDate(2023, 12, 1), QDate(2024, 1, 2));
    o->on_pushButton_daily_quote_search_clicked();
    // Again the earlier search left one row, so waiting for two cannot be met by the old result.
    ASSERT_TRUE(PumpUntil([&] { return o->quote.statistics->rowCount() == 2; }));
    EXPECT_EQ(Column(o->quote.statistics, 0), (QStringList{"000905.SH", "600000.SH"}));
    EXPECT_EQ(Column(o->quote.statistics, 5), (QStringList{"2", "1"}));

    // Ticked codes: one row per code and source.
    {
        // The inner scope ends this script before the later part of the case sets up its own. The
        // warning is expected straight after the click, without pumping.
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        o->on_pushButton_search_secu_code_q_clicked();
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.Seen()[0].text, "请先勾选证券代码！");
    }
    o->on_pushButton_select_all_q_clicked();
    o->on_pushButton_search_secu_code_q_clicked();
    // The dividend list holds a single code, so ticking everything gives two rows, one for each
    // source.
    ASSERT_TRUE(PumpUntil([&] { return o->dividend.statistics->rowCount() == 2; }));
    EXPECT_EQ(Column(o->dividend.statistics, 1), (QStringList{"Brennic估值", "万得估值"}));
    // Headers and values read whole in every table the overview filled.
    for (QTableWidget* table : {o->tableWidget_producer, o->tableWidget_description, o->vol.list, o->vol.statistics,
                                o->quote.statistics, o->dividend.statistics})
        EXPECT_EQ(ColumnsCutShort(table), QStringList());
    // The narrow lists on the left show every column without scrolling.
    market->show();
    // Widths and scroll positions mean something only once the shown window has been laid out, so
    // pending events are run before measuring.
    QApplication::processEvents();
    for (QTableWidget* table : {o->tableWidget_producer, o->vol.list, o->dividend.list, o->rate.list})
        EXPECT_EQ(ColumnsOutOfView(table), QStringList()) << table->viewport()->width();
    // The producer's description shows its three rows without scrolling.
    QTableWidget* description = o->tableWidget_description;
    // The bottom edge of the third row is its top plus its height, and it must not lie below the
    // visible area.
    EXPECT_LE(description->rowViewportPosition(2) + description->rowHeight(2), description->viewport()->height());

    // Missing fields warn and send nothing.
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    SetGroup(o->rate, "", "", QDate::currentDate(), QDate::currentDate());
    o->on_pushButton_risk_free_rate_search_clicked();
    // Code and source are both blank, yet there is one box, and it names the source. It is there
    // without pumping, so the check runs before any answer could arrive.
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].title, "警告");
    EXPECT_EQ(script.Seen()[0].text, "请填写'来源'！");
}

TEST_P(DataMarket, DownloadsLandInTheLocalDatabase)
{
    DialogDataMarket* market = Open();
    ASSERT_NE(market, nullptr);
    PanelDataOverview* o = market->Overview();
    const QDate today = OpenDate();

    // Dividend curves of one source: saved, then the save-as offer opens the
    // copy dialog with the group's fields.
    SetGroup(o->dividend, "000905.SH", " 万得估值 ", OpenDate(2), today);
    {
        ScriptedDialogs script;
        // Three answers in the order the boxes come: the notice, the save-as question, then the
        // copy dialog. The last one inspects the dialog's fields and returns 0, the value of a
        // rejected dialog, so nothing is copied.
        script.Button(QMessageBox::Ok).Button(QMessageBox::Yes).Then([](const Dialogs::Request& r) {
            auto* copy = qobject_cast<DialogCopySource*>(r.dialog);
            EXPECT_NE(copy, nullptr);
            if (copy) {
                EXPECT_EQ(copy->currentSourceEdit->text(), "万得估值");
                EXPECT_EQ(copy->codeEdit->text(), "000905.SH");
                EXPECT_EQ(copy->startDateEdit->date(), OpenDate(2));
            }
            Dialogs::Answer a;
            a.result = 0;
            return a;
        });
        // Read before the click and compared before any pumping by the test, which shows that the
        // allowance drops by one when the request is made, not when the reply is handled.
        const int allowance = CurrentUserInfo().DownloadLimit;
        o->on_pushButton_dividend_rate_download_clicked();
        EXPECT_EQ(CurrentUserInfo().DownloadLimit, allowance - 1);
        ASSERT_TRUE(PumpUntil([&] { return script.Pending() == 0; }));
        EXPECT_EQ(script.Seen()[0].title, "通知");
        EXPECT_EQ(script.Seen()[0].text, "成功下载分红率数据：12");
        EXPECT_EQ(script.Seen()[1].text, "是否另存为？");
        EXPECT_EQ(script.Seen()[1].defaultButton, QMessageBox::No);
    }
    // The local table is checked as well as the message: 12 rows that reach from the first to the
    // last demo day.
    EXPECT_EQ(Local("select count(*), min(Date), max(Date) from dividend_rate where Source = '万得估值'"),
              QStringList{"12|" + Today(2) + "|" + Today()});

    // Daily quotes: saved with their sync_log row, no offer.
    SetGroup(o->quote, "000905.SH", "", QDate(2023, 12, 1), QDate(2024, 1, 31));
    {
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        o->on_pushButton_daily_download_clicked();
        ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() == 1; }));
        EXPECT_EQ(script.Seen()[0].text, "成功下载日行情数据：3");
        // The condition never holds, so this only lets events run for a while, giving an unwanted
        // save-as offer time to appear before the boxes are counted again.
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(script.Seen().size(), 1u);
    }
    EXPECT_EQ(Local("select count(*) from daily_quote where SecuCode = '000905.SH'"), QStringList{"3"});
    // The whole log is compared. The dividend download above has already been saved, so this also
    // shows that it left no log row.
    EXPECT_EQ(Local("select OpCode, Remark from sync_log"),
              QStringList{"9|Load the daily_quote From Server with data size 3"});

    // Surfaces and rates with every source of the span; nothing in the span
    // is a success of 0 rows with no offer.
    for (auto* g : {&o->vol, &o->rate}) {
        SetGroup(*g, g == &o->vol ? "000905.SH" : "GC", "", today, today);
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok).Button(QMessageBox::No);
        g == &o->vol ? o->on_pushButton_vol_download_clicked() : o->on_pushButton_risk_free_rate_download_clicked();
        ASSERT_TRUE(PumpUntil([&] { return script.Pending() == 0; }));
    }
    // One day of both sources: 2 times 20 surface rows, and in the next check 2 times 4 rate rows.
    EXPECT_EQ(Local("select count(*) from volatility_surface"), QStringList{"40"});
    EXPECT_EQ(Local("select count(*) from risk_free_rate"), QStringList{"8"});
    SetGroup(o->rate, "GC", "", QDate(2001, 1, 1), QDate(2001, 1, 2));
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    o->on_pushButton_risk_free_rate_download_clicked();
    ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() == 1; }));
    EXPECT_EQ(script.Seen()[0].text, "成功下载无风险利率数据：0");
}

// A span of days the calendar closes holds no data: the answer says so, where
// it said "成功下载波动率数据：0". A span with an open day keeps its count.
TEST_P(DataMarket, ADownloadOverClosedDaysSaysTheSpanHasNoOpenDay)
{
    // Builds a calendar in which Monday to Friday are open, one day to a line under the header, so
    // the outcome rests on weekends and not on real holidays.
    QTemporaryDir dir;
    QByteArray days = "iTradeDay\n";
    for (QDate d(2023, 1, 2); d <= QDate(2030, 12, 31); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days += d.toString("yyyyMMdd").toLatin1() + '\n';
    QFile file(dir.filePath("weekdays.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(days);
    // Closed before loading, so that buffered lines are on disk when the calendar reads the file.
    file.close();
    Calendar calendar(0);
    ASSERT_TRUE(calendar.LoadCsv(file.fileName()));
    // The new calendar is a local object, so it must stay alive while installed. The previous one
    // is kept here and put back at the end of the case.
    Calendar* previous = GetCalendar();
    InstallCalendar(&calendar);

    DialogDataMarket* market = Open();
    ASSERT_NE(market, nullptr);
    PanelDataOverview* o = market->Overview();
    // The last weekend before the demo's latest open day.
    QDate saturday = OpenDate();
    // Day 6 is Saturday in Qt. From a Wednesday the loop takes four steps back, and the span is
    // then that Saturday and the Sunday after it.
    while (saturday.dayOfWeek() != 6)
        saturday = saturday.addDays(-1);
    SetGroup(o->vol, "000905.SH", "Brennic估值", saturday, saturday.addDays(1));
    {
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        o->on_pushButton_vol_download_clicked();
        ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() == 1; }));
        // Having no open day in the span is news, not a failure, hence the information icon.
        EXPECT_EQ(script.Seen()[0].icon, QMessageBox::Information);
        EXPECT_EQ(script.Seen()[0].title, "通知");
        EXPECT_EQ(script.Seen()[0].text, QString("%1至%2没有交易日，没有波动率数据可下载")
                                             .arg(saturday.toString("yyyy-MM-dd"),
                                                  saturday.addDays(1).toString("yyyy-MM-dd")));
    }
    // A weekday the server holds nothing of is still a plain count of 0.
    SetGroup(o->rate, "GC", "", QDate(2024, 1, 2), QDate(2024, 1, 2));
    {
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        // The chosen day, 2 January 2024, is a Tuesday and so open in the calendar installed
        // above. The answer is therefore the ordinary count and not the text about closed days.
        o->on_pushButton_risk_free_rate_download_clicked();
        ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() == 1; }));
        EXPECT_EQ(script.Seen()[0].text, "成功下载无风险利率数据：0");
    }
    InstallCalendar(previous);
}

TEST_P(DataMarket, AllowanceRefusalsSendNothing)
{
    DialogDataMarket* market = Open();
    ASSERT_NE(market, nullptr);
    PanelDataOverview* o = market->Overview();
    // The user's information lowers the allowance to 0.
    env->App().SetUserInfoFromReply(QJsonDocument::fromJson(
        R"({"table":"account_user_login","data":"'demo','演示用户','nick','1','trader','1','2024-01-02 09:00:00','0','admin','0','x','','','','3','2099-12-31','','note'","downloadLimit":"0","status":"1"})")
                                        .object());
    // The reply is fed straight to the client, so only its own allowance changes. The value
    // arrives as the text "0" and has to be read as a number.
    ASSERT_EQ(CurrentUserInfo().DownloadLimit, 0);
    // Counts only queries without the isNotCheckLimit field, which are the downloads. The queries
    // sent on opening the window carry that field and stay out of the count.
    auto counted = [this] {
        int n = 0;
        for (const auto& r : desk->Server().Received())
            n += r.type == 15 && r.subtype == 0 && !PayloadObject(r.payload).contains("isNotCheckLimit");
        return n;
    };
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    o->on_pushButton_vol_download_clicked();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].title, "警告");
    EXPECT_EQ(script.Seen()[0].text, "达到今日下载上限!");
    // A refused download must not push the allowance below 0.
    EXPECT_EQ(CurrentUserInfo().DownloadLimit, 0);
    // Gives a request that was sent after all time to reach the server before the count is taken.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(counted(), 0);
}

// The server counts downloads per user and day as well: past its limit it
// answers with a failure, which the user sees and which saves nothing.
TEST_P(DataMarket, ServerFailureShowsItsMessageAndSavesNothing)
{
    // SetUp has already started a server with the usual limit. It is replaced so that the lower
    // limit is in the database before the client logs in.
    TearDown();
    Start([](QSqlDatabase& db) {
        QSqlQuery(db).exec("UPDATE account_user_login SET DownloadLimit = 2 WHERE UserID = 'demo'");
    });
    // Another link of the same user uses up the day's downloads.
    auto raw = desk->Connect();
    ZebOTCRspInfo login;
    ASSERT_TRUE(NetTest::Login(*raw, "demo", "demo123", &login));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(NetTest::SendJson(*raw, 15, 0, DownloadRequest("risk_free_rate", "select * from risk_free_rate ")));
    // Both answers are awaited, so the day's two downloads are used up before the window asks for
    // a third.
    ASSERT_TRUE(NetTest::WaitUntil([&] { return raw->OfKind(15, 1).size() >= 2; }));

    DialogDataMarket* market = Open();
    ASSERT_NE(market, nullptr);
    PanelDataOverview* o = market->Overview();
    SetGroup(o->dividend, "000905.SH", "", QDate::currentDate().addDays(-2), QDate::currentDate());
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    o->on_pushButton_dividend_rate_download_clicked();
    ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() == 1; }));
    // The client's own refusal has the same text under the title 警告. The critical icon and 错误 show
    // that this one came back from the server.
    EXPECT_EQ(script.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Seen()[0].title, "错误");
    EXPECT_EQ(script.Seen()[0].text, "达到今日下载上限!");
    EXPECT_EQ(Local("select count(*) from dividend_rate"), QStringList{"0"});
}

// A query the server refuses brings no rows: the overview says the server's
// reason once per click instead of leaving its tables empty without a word.
TEST_P(DataMarket, RefusedQueriesSayTheServersReason)
{
    // The server's surface table goes away under it: every query that reads it fails.
    {
        // A named connection leaves the default one alone. Qt wants every handle and query on a
        // connection gone before it is removed, which is why both live in this block and the
        // removal follows it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk-break");
        db.setDatabaseName(desk->DataFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("ALTER TABLE volatility_surface RENAME TO volatility_gone")) << q.lastError().text().toStdString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("desk-break");
    ScriptedDialogs script;
    // More answers than the case expects to use, because the number of boxes is not fixed. What
    // matters is that none appears twice for one click.
    for (int i = 0; i < 8; ++i)
        script.Button(QMessageBox::Ok);
    DialogDataMarket* market = Open();
    ASSERT_NE(market, nullptr);
    PanelDataOverview* o = market->Overview();
    // The code list and the producers both read the missing table; the other
    // lists still come.
    ASSERT_TRUE(PumpUntil([&] {
        return o->dividend.list->rowCount() == 1 && o->rate.list->rowCount() == 1 && !script.Seen().empty();
    }));
    // Further failures may still be on their way after the first box, so events run a little
    // longer before the texts are collected.
    PumpUntil([] { return false; }, 200);
    // Checks the icon, title and opening words of every box seen so far and returns all their
    // texts, including those of earlier clicks.
    const auto shown = [&] {
        QStringList texts;
        for (const auto& seen : script.Seen()) {
            EXPECT_EQ(seen.icon, QMessageBox::Critical);
            EXPECT_EQ(seen.title, "错误");
            EXPECT_TRUE(seen.text.startsWith("查询失败")) << seen.text.toStdString();
            texts << seen.text;
        }
        return texts;
    };
    QStringList texts = shown();
    // A set drops duplicates, so equal sizes mean that no text was shown twice.
    EXPECT_EQ(texts.size(), QSet<QString>(texts.begin(), texts.end()).size()) << texts.join(" | ").toStdString();
    EXPECT_EQ(o->tableWidget_producer->rowCount(), 0);
    EXPECT_EQ(o->vol.list->rowCount(), 0);

    // 刷新 asks again and says it again.
    const size_t before = script.Seen().size();
    o->on_pushButton_refresh_clicked();
    ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() > before && o->dividend.list->rowCount() == 1; }));
    PumpUntil([] { return false; }, 200);
    texts = shown();
    // Cuts off the boxes of the first round. With 2 seen before and 4 now, the last 2 are compared
    // among themselves, so a text may return after a new click but not repeat within it.
    const QStringList again = texts.mid(static_cast<int>(before));
    EXPECT_EQ(again.size(), QSet<QString>(again.begin(), again.end()).size()) << again.join(" | ").toStdString();

    // A group search on the missing table says so too.
    SetGroup(o->vol, "000905.SH", "Brennic估值", OpenDate(1), OpenDate());
    o->on_pushButton_vol_search_clicked();
    // The texts were last collected before this search, so a larger number of boxes means that the
    // search itself raised one.
    ASSERT_TRUE(PumpUntil([&] { return static_cast<int>(script.Seen().size()) > texts.size(); }));
    shown();
    EXPECT_EQ(o->vol.statistics->rowCount(), 0);
}

// With the server link down, 刷新 and a producer's description say the
// queries were not sent.
TEST_P(DataMarket, RefreshWithoutLinkSaysSo)
{
    DialogDataMarket* market = Open();
    ASSERT_NE(market, nullptr);
    PanelDataOverview* o = market->Overview();
    // The tables must be filled first, or finding them empty after the refresh would prove
    // nothing.
    ASSERT_TRUE(PumpUntil([&] { return o->tableWidget_producer->rowCount() == 2; }));
    desk->Server().Stop();
    // The client learns of the closed link only through its event loop, and there may be no
    // current client, so the pointer is tested as well.
    ASSERT_TRUE(PumpUntil([] {
        const ApplicationOTC_Client* client = ApplicationOTC_Client::Current();
        return client && !client->IsConnected();
    }));
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    o->on_pushButton_refresh_clicked();
    // No pumping is needed: with the link down, the click itself reports that nothing was sent.
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Seen()[0].text, "未连接服务器，查询未发送");
    // The old lists are not left standing as if they were fresh.
    EXPECT_EQ(o->tableWidget_producer->rowCount(), 0);
    EXPECT_EQ(o->vol.list->rowCount(), 0);
    // The refresh emptied the list, so a row is put in by hand to give the double-click a producer
    // name to read. The table takes ownership of the item.
    o->tableWidget_producer->setRowCount(1);
    o->tableWidget_producer->setItem(0, 0, new QTableWidgetItem("万得估值"));
    o->on_tableWidget_producer_cellDoubleClicked(0, 0);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].text, "未连接服务器，查询未发送");
}

// The parameter chooses the client's local database. The server's data file is opened as SQLite in
// either run.
INSTANTIATE_TEST_SUITE_P(Backends, DataMarket, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         MarketDataTest::BackendName);

// A table of save result, server status and row count against the expected box. The server's
// status is judged before the save, since status 0 with a failed save still counts as a server
// failure.
TEST(DownloadResult, BoxesByStatusAndSave)
{
    const struct
    {
        bool saved;
        int status;
        int rows;
        const char* name;
        const char* err;
        // Only status 1 counts as success here. Status 2 fails even with the save flag set, and as
        // its error text is empty, the message is built from the data's name.
        DownloadOutcome::Kind kind;
        const char* text;
        bool offer;
    } cases[] = {
        {true, 1, 5, "分红率", "", DownloadOutcome::Success, "成功下载分红率数据：5", true},
        {true, 1, 0, "波动率", "", DownloadOutcome::Success, "成功下载波动率数据：0", false},
        {true, 1, 3, "日行情", "", DownloadOutcome::Success, "成功下载日行情数据：3", false},
        {false, 1, 3, "无风险利率", "", DownloadOutcome::SaveFailed, "下载无风险利率数据成功:3. 保存失败，请检查日志!",
         false},
        {false, 0, 3, "分红率", "server says no", DownloadOutcome::ServerFailed, "server says no", false},
        {true, 2, 0, "分红率", "", DownloadOutcome::ServerFailed, "下载分红率数据失败，请联系运维人员！", false},
    };
    for (const auto& c : cases) {
        // Save-as is offered only for a saved download with rows, and not for 日行情: 5 rows of 分红率
        // bring the offer, while 0 rows of 波动率 and 3 rows of 日行情 do not.
        const DownloadOutcome o = DescribeDownload(c.saved, c.status, c.rows, c.name, c.err);
        EXPECT_EQ(o.kind, c.kind) << c.text;
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.offerSaveAs, c.offer) << c.text;
    }
}

} // namespace
