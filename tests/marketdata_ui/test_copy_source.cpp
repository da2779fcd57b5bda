/*
 * Tests saving curve data under another source name, from the plain checks up to the dialog. The
 * first cases need no database: they look at which problem a request reports and at the where
 * clause built from it. The CopySource cases fill the dialog, press its save button and then read
 * the table to see what was stored. Every request helper call uses January 2024 as its range,
 * while the dialog cases set their own dates.
 */
#include "MarketDataTestSupport.h"

#include "marketdata_ui/data_market/DialogCopySource.h"
#include "marketdata_ui/data_market/SourceCopy.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

namespace {

using MarketDataTest::DbTest;

SourceCopyRequest Request(const char* table, const char* source, const char* code, const char* target)
{
    return {table, source, code, "20240101", "20240131", target};
}

TEST(SourceCopyChecks, FirstFailingCheckInOrder)
{
    // Going down the rows, more fields are filled, so each expected text belongs to the first
    // check that still fails. The target is compared after trimming, since the padded name is
    // refused too. In the last row a source of one space passes where an empty one did not, and
    // empty title and text stand for no problem.
    const struct
    {
        SourceCopyRequest request;
        const char* title;
        const char* text;
    } cases[] = {
        {Request("daily_quote", "", "", ""), "错误", "仅支持波动率、分红率、无风险利率！"},
        {Request("dividend_rate", "", "", ""), "错误", "请填写【当前来源】"},
        {Request("dividend_rate", "A", "", ""), "错误", "请填写【证券代码】"},
        {Request("risk_free_rate", "A", "", ""), "错误", "请填写【类别】"},
        {Request("risk_free_rate", "A", "GC", ""), "错误", "请填写【目标来源】"},
        {Request("volatility_surface", "A", "x", " Brennic估值 "), "错误:", "不能修改来源为'Brennic估值'的数据!"},
        {Request("volatility_surface", " ", "x", "B"), "", ""},
    };
    for (const auto& c : cases) {
        const SourceCopyProblem p = CheckSourceCopy(c.request);
        EXPECT_EQ(p.title, c.title) << c.text;
        EXPECT_EQ(p.text, c.text);
    }
}

TEST(SourceCopyChecks, FilterQuotesEachValueOnce)
{
    // The source is trimmed to 'S', and the quote in the code is doubled once, giving 'O''Neil'.
    EXPECT_EQ(SourceCopyWhere(Request("dividend_rate", " S ", "O'Neil", "T")),
              " where Source='S' and UndrlygSecuCode='O''Neil' and Date between '20240101' and '20240131'");
    // A source of blanks only drops the Source condition, so rows of all sources match. For
    // risk_free_rate the code is compared with ClassAbbr instead of UndrlygSecuCode.
    EXPECT_EQ(SourceCopyWhere(Request("risk_free_rate", "  ", "GC", "T")),
              " where ClassAbbr='GC' and Date between '20240101' and '20240131'");
}

class CopySource : public DbTest
{
protected:
    // Runs 保存 on a dialog and returns the one box it showed as "title|text".
    QString Save(DialogCopySource& dialog)
    {
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        // The button is found by its caption, so a changed caption clicks nothing and the result
        // reads "boxes: 0".
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "保存")
                b->click();
        // Any count other than one is returned as text that matches no expected box, so a failing
        // test shows how many boxes came up.
        if (script.Seen().size() != 1)
            return QString("boxes: %1").arg(script.Seen().size());
        return script.Seen()[0].title + "|" + script.Seen()[0].text;
    }

    static void Fill(DialogCopySource& d, const QString& source, const QString& code, const QDate& from,
                     const QDate& to, const QString& target)
    {
        d.currentSourceEdit->setText(source);
        d.codeEdit->setText(code);
        d.startDateEdit->setDate(from);
        d.endDateEdit->setDate(to);
        d.targetSourceEdit->setText(target);
    }
};

TEST_P(CopySource, CopiesTheRangeOnceAndReportsEmptySelections)
{
    DialogCopySource dialog("dividend_rate");
    EXPECT_EQ(dialog.windowTitle(), "数据另存为");
    // The padded source must still match the stored rows, and the quote in the target must survive
    // the insert as plain data.
    Fill(dialog, " Brennic估值 ", "000905.SH", QDate(2024, 1, 2), QDate(2024, 1, 2), "O'Neil");
    EXPECT_EQ(Save(dialog), "通知|数据另存为成功");
    EXPECT_EQ(Rows("select Date, Duration, InterestRate from dividend_rate where Source = 'O''Neil'"),
              (QStringList{"20240102|1M|0.01", "20240102|3M|0.015"}));
    // Again: everything exists at the target, nothing written, still success.
    EXPECT_EQ(Save(dialog), "通知|数据另存为成功");
    EXPECT_EQ(Rows("select count(*) from dividend_rate where Source = 'O''Neil'"), QStringList{"2"});

    // Start after end: nothing selected.
    dialog.startDateEdit->setDate(QDate(2024, 1, 3));
    EXPECT_EQ(Save(dialog), "警告|另存为的数据为空");

    // The maker's own source is never a target.
    Fill(dialog, "Wind", "000300.SH", QDate(2024, 1, 1), QDate(2024, 1, 31), "Brennic估值");
    EXPECT_EQ(Save(dialog), "错误:|不能修改来源为'Brennic估值'的数据!");
    // The refused save leaves the single stored row of this code without a copy.
    EXPECT_EQ(Rows("select count(*) from dividend_rate where UndrlygSecuCode = '000300.SH'"), QStringList{"1"});
}

TEST_P(CopySource, RatesBySurfacesAndClasses)
{
    DialogCopySource rates("risk_free_rate");
    // For rates the code field takes a class, here GC, and not a security code.
    Fill(rates, "Brennic估值", "GC", QDate(2024, 1, 1), QDate(2024, 1, 31), "Mine");
    EXPECT_EQ(Save(rates), "通知|数据另存为成功");
    EXPECT_EQ(Rows("select count(*) from risk_free_rate where Source = 'Mine'"), QStringList{"3"});

    DialogCopySource surface("volatility_surface");
    Fill(surface, "Brennic估值", "000905.SH", QDate(2024, 1, 2), QDate(2024, 1, 2), "Mine");
    EXPECT_EQ(Save(surface), "通知|数据另存为成功");
    EXPECT_EQ(Rows("select count(*) from volatility_surface where Source = 'Mine'"), QStringList{"5"});
}

TEST_P(CopySource, FailedInsertsAreCountedNotReportedAsSuccess)
{
    // The database refuses points without a rate: the one copied point fails.
    ASSERT_TRUE(Exec("delete from dividend_rate where Source = 'Wind'"));
    // With the other rows of this source deleted, this NULL point is the only one the copy can
    // select. It has to go in before the trigger exists, which would refuse it as well.
    ASSERT_TRUE(Exec("insert into dividend_rate values ('000300.SH', 'Wind', '20240102', '1M', NULL)"));
    ASSERT_TRUE(Exec(GetParam() == TestDb::Backend::SQLite
                         ? "CREATE TRIGGER refuse_null BEFORE INSERT ON dividend_rate WHEN NEW.InterestRate IS NULL "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"
                         : "CREATE TRIGGER refuse_null BEFORE INSERT ON dividend_rate FOR EACH ROW BEGIN IF "
                           "NEW.InterestRate IS NULL THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END "
                           "IF; END"));
    DialogCopySource dialog("dividend_rate");
    Fill(dialog, "Wind", "000300.SH", QDate(2024, 1, 1), QDate(2024, 1, 31), "T");
    const QString box = Save(dialog);
    // Only the title and the failure count of 1 are fixed here; the rest of the wording may
    // change. The bar after the title keeps "错误:" from matching.
    EXPECT_TRUE(box.startsWith("错误|")) << box.toStdString();
    EXPECT_TRUE(box.contains("1")) << box.toStdString();
}

VELK_MARKETDATA_BACKENDS(CopySource);

} // namespace
