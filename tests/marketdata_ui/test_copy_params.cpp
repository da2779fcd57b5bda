/*
 * Drives the dialog that copies curve parameters from one date to another, and checks both the box
 * it shows and the rows it leaves. Run sets the two dates, presses copy and returns each box as
 * "title/text". One case walks through a plain copy, a repeated copy, an empty source date, a
 * refused insert and an unsupported table, on each backend.
 */
#include "MarketDataTestSupport.h"

#include "marketdata_ui/editors/DialogCopyParams.h"

#include <QDateEdit>

using MarketDataTest::DbTest;

namespace {

class CopyParams : public DbTest
{
protected:
    // The Ok is queued before the slot is called, because the box opens and must be answered
    // inside that call.
    QStringList Run(DialogCopyParams& dialog, const QString& from, const QString& to)
    {
        dialog.SetSourceDate(from);
        dialog.findChild<QDateEdit*>("targetDate")->setDate(QDate::fromString(to, "yyyyMMdd"));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        dialog.on_pushButton_copy_clicked();
        QStringList seen;
        for (const auto& r : dialogs.Seen())
            seen << r.title + "/" + r.text;
        return seen;
    }
};

TEST_P(CopyParams, CopiesMissingPointsAndReportsWhatItCouldNotStore)
{
    DialogCopyParams dividend("dividend_rate");
    EXPECT_EQ(dividend.windowTitle(), QString::fromUtf8("复制分红率参数"));
    EXPECT_EQ(Run(dividend, "20240102", "20240103"), QStringList{QString::fromUtf8("通知/数据复制保存成功")});
    // Rows sorts its texts, so the 1Y row comes before the 3M row.
    EXPECT_EQ(Rows("select Duration, InterestRate from dividend_rate where Date='20240103' and "
                   "UndrlygSecuCode='000905.SH'"),
              QStringList({"1M|0.01", "1Y|0.02", "3M|0.015"}));
    // Onto itself: everything is there already.
    EXPECT_EQ(Run(dividend, "20240102", "20240102"), QStringList{QString::fromUtf8("通知/数据复制保存成功")});
    EXPECT_EQ(Run(dividend, "20200101", "20240102"),
              QStringList{QString::fromUtf8("错误/日期20200101没有分红率数据")});

    // A refused insert is told, not reported as a success.
    const bool sqlite = GetParam() == TestDb::Backend::SQLite;
    // The trigger refuses only the 1Y point of the target date. The box must therefore count 1
    // failure, while the two other points are stored all the same.
    ASSERT_TRUE(Exec(sqlite ? "create trigger refuse_3m before insert on risk_free_rate when new.Date='20240110' "
                              "and new.Duration='1Y' begin select raise(abort, 'refused'); end"
                            : "create trigger refuse_3m before insert on risk_free_rate for each row begin if "
                              "new.Date = '20240110' and new.Duration = '1Y' then signal sqlstate '45000' set "
                              "message_text = 'refused'; end if; end"));
    DialogCopyParams rates("risk_free_rate");
    EXPECT_EQ(Run(rates, "20240102", "20240110"), QStringList{QString::fromUtf8("错误/1条无风险利率数据未能复制保存")});
    EXPECT_EQ(Rows("select count(*) from risk_free_rate where Date='20240110'"), QStringList{"2"});

    DialogCopyParams surface("volatility_surface");
    EXPECT_EQ(surface.windowTitle(), QString::fromUtf8("复制波动率参数"));
    EXPECT_EQ(Run(surface, "20240102", "20240105"), QStringList{QString::fromUtf8("通知/数据复制保存成功")});
    EXPECT_EQ(Rows("select count(*) from volatility_surface where Date='20240105'"), QStringList{"6"});

    DialogCopyParams other("correlation");
    // A table name the dialog does not support is accepted by the constructor and answered with a
    // warning when copying.
    EXPECT_EQ(Run(other, "20240102", "20240105"),
              QStringList{QString::fromUtf8("警告/当前支持'波动率'、'分红率'、'无风险利率'")});
}

VELK_MARKETDATA_BACKENDS(CopyParams);

} // namespace
