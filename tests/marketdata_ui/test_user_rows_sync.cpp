// A close or a valuation the user stored for a day is not replaced by the
// desk's older row of that day at the next start: the start dialog's
// synchronisation against a real desk server over loopback.

#include "EditorTestSupport.h"

#include "../net/LoginTestSupport.h"
#include "app/DailyQuotes.h"
#include "marketdata_ui/editors/PanelInfoQoute.h"
#include "net/PanelStart.h"
#include "support/ScriptedDialogs.h"

#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using NetTest::ClientFixture;
using TestDb::Backend;

namespace {

// Runs statements on the desk server's data file beside the running server.
void ChangeOnDesk(ClientFixture& client, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_user_rows");
        db.setDatabaseName(client.Desk().DataFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& sql : statements)
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase("desk_user_rows");
}

// Saves a new daily quote through the quote editor, as the user does; an
// empty `time` leaves the editor's update time as it set it.
void SaveQuote(const QDate& day, const QString& code, const QString& close, const QString& preClose)
{
    DailyQuoteRow empty;
    auto* editor = new PanelInfoQoute(&empty, 0);
    auto* grid = qobject_cast<QGridLayout*>(editor->layout());
    auto edit = [grid](int row) { return qobject_cast<QLineEdit*>(grid->itemAtPosition(row, 1)->widget()); };
    qobject_cast<QDateEdit*>(grid->itemAtPosition(0, 1)->widget())->setDate(day);
    edit(1)->setText(code);
    edit(5)->setText(close);
    edit(6)->setText(preClose);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    editor->on_pb_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("新增行情成功"));
    delete editor;
}

void RunStart()
{
    PanelStart start;
    NetTest::RunUntilClosed(&start);
}

class UserRowsAtTheNextStart : public ::testing::TestWithParam<Backend>
{
};

// The user stores yesterday's close of 000905.SH (3,456.78) and its 1M
// volatility (0.25) today; the desk's rows of that day come later, dated at
// the day's close, 15:00 (3,500.00 and 0.1929). The next start keeps the
// user's two rows. A close stored before the day's close (09:30; the editor
// stamps the moment of its save, so it is written here) gives way to the
// desk's 6.63.
TEST_P(UserRowsAtTheNextStart, AUsersCloseSurvivesTheDesksLaterRowsOfThatDay)
{
    VELK_NEED_BACKEND(GetParam());
    ClientFixture client(GetParam(), [](QSqlDatabase& db) {
        // The desk's own valuations older than any start of this week: only the day's rows below come.
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("UPDATE vanilla_evaluation SET OpDatetime = '2024-01-05 16:00:00'"));
    });
    ASSERT_TRUE(client.ok()) << client.error().toStdString();
    MarketDataTest::SecuritiesInMemory securities;
    RunStart();

    const QDate day = QDate::currentDate().addDays(-1);
    const QString date = day.toString("yyyyMMdd");
    const QString close = day.toString("yyyy-MM-dd") + " 15:00:00";
    SaveQuote(day, "000905.SH", "3456.78", "3400");
    ASSERT_TRUE(client.Exec(QString("insert into daily_quote (Date, SecuCode, SecuName, Close, PreClose, "
                                    "OpDatetime, Source) values ('%1', '600000.SH', '浦发银行', 6.5, 6.4, '%2', "
                                    "'手工录入')")
                                .arg(date, day.toString("yyyy-MM-dd") + " 09:30:00")));
    // No window writes valuations: the user's row carries the time it was made, as the editors stamp theirs.
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    ASSERT_TRUE(client.Exec(QString("insert into vanilla_evaluation (Date, SecuCode, SecuName, HV_1M, OpDatetime) "
                                    "values ('%1', '000905.SH', '中证500', 0.25, '%2')")
                                .arg(date, now)));
    const QStringList userClose =
        client.Select(QString("select Close, Source, OpDatetime from daily_quote where Date = '%1' and "
                              "SecuCode = '000905.SH'")
                          .arg(date));
    ASSERT_EQ(userClose.size(), 1);
    EXPECT_GT(userClose[0].section('|', 2), close) << "the editor stamps the moment of the save";

    ChangeOnDesk(client,
                 {QString("INSERT INTO daily_quote (Date, SecuCode, SecuName, Close, PreClose, OpDatetime, Source) "
                          "VALUES ('%1', '000905.SH', '中证500', 3500.00, 3400, '%2', 'demo')")
                      .arg(date, close),
                  QString("INSERT INTO daily_quote (Date, SecuCode, SecuName, Close, PreClose, OpDatetime, Source) "
                          "VALUES ('%1', '600000.SH', '浦发银行', 6.63, 6.5, '%2', 'demo')")
                      .arg(date, close),
                  QString("INSERT INTO vanilla_evaluation (Date, SecuCode, SecuName, HV_1M, OpDatetime) "
                          "VALUES ('%1', '000905.SH', '中证500', 0.1929, '%2')")
                      .arg(date, close)});
    ASSERT_TRUE(client.Restart());
    RunStart();

    EXPECT_EQ(client.Select(QString("select Close, Source, OpDatetime from daily_quote where Date = '%1' and "
                                    "SecuCode = '000905.SH'")
                                .arg(date)),
              userClose);
    EXPECT_EQ(client.Select(QString("select Close, Source from daily_quote where Date = '%1' and SecuCode = "
                                    "'600000.SH'")
                                .arg(date)),
              QStringList({"6.63|demo"}));
    EXPECT_EQ(client.Select(QString("select HV_1M, OpDatetime from vanilla_evaluation where Date = '%1'").arg(date)),
              QStringList({"0.25|" + now}));
    // Both tables were received all the same: the next start asks after the day's rows.
    EXPECT_EQ(client.Select("select max(RecordDatetime) from sync_log where OpCode in (8, 9) group by OpCode "
                            "order by OpCode"),
              QStringList({close, close}));
}

INSTANTIATE_TEST_SUITE_P(Backends, UserRowsAtTheNextStart, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

} // namespace
