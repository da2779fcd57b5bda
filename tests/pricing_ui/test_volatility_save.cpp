/*
 * Drives the volatility window through two saves, one refused and one accepted, and checks the
 * result in the database. The database and the known security are set up before the window is
 * built. Clicks and keystrokes then go to the window's own widgets, the message boxes are answered
 * from a script, and SQL queries show what was written.
 */
#include "marketdata_ui/editors/PanelVolatilitySurface.h"
#include "pricing_ui/volatility/DialogVolatility.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Finds the button by its caption, the first match among all descendants. Returns null when there
// is none, so the caller asserts on it before clicking.
QPushButton* SaveButton(QWidget* panel)
{
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("保存"))
            return button;
    return nullptr;
}

} // namespace

// 波动率分析 on run.sh's demo data, whose only stored source is the maker's:
// the window opens on it and refuses to write it, and a source the user types
// into the (editable) source box takes the point.
TEST(VolatilityWindowOpenGl, SavesUnderASourceTypedByTheUser)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs OpenGL: runs under xvfb-run";
    TestDb::InstalledDb db(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
                           QStringList{"demo_trades.sql", "demo_desk_risk.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    SecuInfoManager securities;
    SecuInfo stock;
    stock.Id = MakeInstrumentId("600000", "SSE", SECU_STOCK);
    std::strcpy(stock.Code, "600000");
    stock.SecurityClass = SECU_STOCK;
    stock.Market = MARKET_SSE;
    securities.AddSecuInfo(stock);
    InstallSecuInfoManager(&securities);
    // Number of the maker's rows before any save, compared again at the end to show that neither
    // save added or removed one.
    const QStringList makers = db.Rows("select count(*) from volatility_surface where Source = 'Brennic估值'");

    DialogVolatility dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* combo = dialog.surface->findChild<QComboBox*>("sourceCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Brennic估值"));
    dialog.surface->findChild<QLineEdit*>("codeEdit")->setText(QStringLiteral("600000.SH"));
    QPushButton* save = SaveButton(dialog.surface);
    ASSERT_NE(save, nullptr);

    ScriptedDialogs dialogs;
    // Queued before the first click, one OK for each save: first the refusal, then the
    // confirmation.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    // Selecting the old text lets the keystrokes replace it; otherwise "desk" would be mixed into
    // the maker's name.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "desk");
    QTest::mouseClick(save, Qt::LeftButton);
    QStringList seen;
    for (const auto& r : dialogs.Seen())
        seen << r.title + QLatin1Char('/') + r.text;
    EXPECT_EQ(seen, (QStringList{QStringLiteral("错误:/不能修改来源为'Brennic估值'的数据!"),
                                 QStringLiteral("提示：/保存成功")}));
    // Exactly one row may exist outside the maker's source. The test enters only the source and
    // the code, so 1M, 100 and 0.3 are what the window itself supplies.
    EXPECT_EQ(db.Rows("select Source, UndrlygSecuCode, Duration, UndrlygPrice, Volatility from volatility_surface "
                      "where Source <> 'Brennic估值'"),
              QStringList{"desk|600000.SH|1M|100|0.3"});
    EXPECT_EQ(db.Rows("select count(*) from volatility_surface where Source = 'Brennic估值'"), makers);
    InstallSecuInfoManager(nullptr);
}
