/*
 * Exercises the dialog that picks a data source for each pair of heading and use, together with
 * the per-user settings behind it. Rows are found by the labels on screen, so the cases tie each
 * visible row to its stored key. A choice travels from a combo box through 保存 into the settings of
 * "demo", and returns when a new dialog is built or the main window's reload hook runs. The panels
 * have to be registered before a panel or hook is asked for, and the fixture resets both after
 * each case.
 */
#include "MarketDataTestSupport.h"

#include "app/UserConfig.h"
#include "marketdata_ui/MarketDataPanels.h"
#include "marketdata_ui/data_market/DataSourceKeys.h"
#include "marketdata_ui/data_market/DialogDataConfig.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

using MarketDataTest::DbTest;

class DataConfig : public DbTest
{
protected:
    // The registry and the hooks are reset before the base fixture goes, so that no dialog from
    // one case is handed to the next.
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        SetDataConfigDialogHooks({}, {});
        DbTest::TearDown();
    }

    // The caption must match exactly, and the first match wins. The result is null when no button
    // carries the text.
    static QPushButton* Button(QWidget* w, const QString& text)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // The combo in the row whose use label is `use` under the heading `heading`.
    static QComboBox* ComboAt(QWidget* w, const QString& heading, const QString& use)
    {
        // The grid may sit inside a scroll area when the window is taller than the screen.
        auto* grid = w->findChild<QGridLayout*>();
        // Column 0 holds headings and uses alike, so the walk remembers the last heading passed.
        // That keeps 交易 under 波动率曲面 apart from 交易 under 无风险利率.
        QString current;
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem* left = grid->itemAtPosition(row, 0);
            QLayoutItem* right = grid->itemAtPosition(row, 1);
            auto* label = left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
            if (!label)
                continue;
            // A leading tab marks a use, and a label without one starts a new heading.
            if (!label->text().startsWith('\t')) {
                current = label->text();
                continue;
            }
            if (current == heading && label->text() == "\t" + use && right)
                return qobject_cast<QComboBox*>(right->widget());
        }
        return nullptr;
    }
};

TEST_P(DataConfig, EachRowStoresTheKeyOfItsHeadingAndUse)
{
    RegisterMarketDataPanels();
    QWidget* panel = GetPanel(125);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "当前场外估值数据配置");

    // No stored choice: every combo shows the first source; 保存 stores it under all ten keys.
    auto* dialog = qobject_cast<DialogDataConfig*>(panel);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Combos().size(), 10u);
    // A box that is not editable ignores setCurrentText for a text it does not list, so the
    // choices set below must be among its two entries.
    for (QComboBox* c : dialog->Combos()) {
        ASSERT_EQ(c->count(), 2);
        EXPECT_FALSE(c->isEditable());
    }

    // One distinct choice per row: row "风控" under "波动率曲面" holds risk.vol.
    const struct
    {
        const char* heading;
        const char* use;
        const char* key;
    } rows[] = {{"缺省定价环境", "加载成交等", "env.default"}, {"波动率曲面", "交易", "trade.vol"},
                {"波动率曲面", "风控", "risk.vol"},             {"波动率曲面", "清算", "settle.vol"},
                {"股票指数分红预测", "交易", "trade.q"},        {"股票指数分红预测", "风控", "risk.q"},
                {"股票指数分红预测", "清算", "settle.q"},       {"无风险利率", "交易", "trade.r"},
                {"无风险利率", "风控", "risk.r"},               {"无风险利率", "清算", "settle.r"}};
    for (const auto& r : rows) {
        QComboBox* combo = ComboAt(panel, r.heading, r.use);
        ASSERT_NE(combo, nullptr) << r.heading << r.use;
        combo->setCurrentText("Wind");
    }
    // One row gets the other source. Had all ten been alike, a key stored from the wrong row would
    // go unnoticed.
    ComboAt(panel, "波动率曲面", "风控")->setCurrentText("Brennic估值");
    Button(panel, "保存")->click();
    for (const auto& r : rows) {
        const QString expected = QString(r.key) == "risk.vol" ? "Brennic估值" : "Wind";
        EXPECT_EQ(GetUserConfig("demo", r.key), expected) << r.key;
    }

    // A fresh dialog shows each stored choice in its own row; a stored value
    // that is no listed source leaves the row alone.
    ASSERT_TRUE(SetUserConfig("demo", "trade.q", "gone"));
    // Built only after "gone" is stored under trade.q, because the stored values have to be there
    // when the dialog fills its combos. That row then stays at index 0.
    DialogDataConfig again;
    EXPECT_EQ(ComboAt(&again, "波动率曲面", "风控")->currentText(), "Brennic估值");
    EXPECT_EQ(ComboAt(&again, "波动率曲面", "交易")->currentText(), "Wind");
    EXPECT_EQ(ComboAt(&again, "股票指数分红预测", "交易")->currentIndex(), 0);

    // 全部使用Brennic估值 changes the combos only; 保存 writes.
    Button(&again, "全部使用Brennic估值")->click();
    for (QComboBox* c : again.Combos())
        EXPECT_EQ(c->currentText(), "Brennic估值");
    // The first dialog's save left Wind here, and it must survive although the combo now shows the
    // other source.
    EXPECT_EQ(GetUserConfig("demo", "settle.r"), "Wind");
}

TEST_P(DataConfig, MainWindowHookKeepsOneDialogAndReloadsIt)
{
    RegisterMarketDataPanels();
    QWidget* dialog = MainWindowHooks::DataConfigDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MainWindowHooks::DataConfigDialog(), dialog);
    // The setting changes behind the open dialog, so the new text can only come from the reload on
    // the next line.
    ASSERT_TRUE(SetUserConfig("demo", "settle.q", "Wind"));
    MainWindowHooks::LoadDataSources(dialog);
    EXPECT_EQ(ComboAt(dialog, "股票指数分红预测", "清算")->currentText(), "Wind");
}

TEST_P(DataConfig, AboutNamesTheFourUses)
{
    ScriptedDialogs script;
    // The answer is queued before the click, since the click itself brings up the box.
    script.Button(QMessageBox::Ok);
    DialogDataConfig dialog;
    Button(&dialog, "*")->click();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].title, "配置适用场景");
    EXPECT_EQ(script.Seen()[0].text.size(), 97);
    EXPECT_TRUE(script.Seen()[0].text.startsWith("1.缺省定价环境：配置适用于“场外交易列表”导入csv文件. \n"));
}

VELK_MARKETDATA_BACKENDS(DataConfig);

TEST(DataSourceKeys, SavedInTheOrderOfTheUses)
{
    QStringList keys;
    // This order goes by use first, then by vol, q and r, unlike the row table of the first case,
    // which goes by heading. The default environment comes last.
    for (const DataSourceKey& k : DataSourceKeys())
        keys << k.key;
    EXPECT_EQ(keys, (QStringList{"trade.vol", "trade.q", "trade.r", "risk.vol", "risk.q", "risk.r", "settle.vol",
                                 "settle.q", "settle.r", "env.default"}));
}

} // namespace
