/*
 * These tests pin down how the hedge option dialog's input reaches an AccountInstrumentHedge.
 * Texts() supplies one filled-in set of inputs, ApplyFlatOptions converts it into the line's
 * numeric fields, and the tests then compare those fields. Percent bounds go through
 * PercentToFraction on the way in and FractionAsPercent on the way back. The last test opens panel
 * 111 through the panel registry and checks its defaults and buttons with no line attached.
 */
#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/FlatOptions.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/PanelFlatOption.h"
#include "trading/TradingCombos.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Shared baseline that tests copy and then alter. The two instrument choices, 555 and 777, differ
// from each other and from the 42 passed to ApplyFlatOptions, so a result shows which source it
// came from.
FlatOptionTexts Texts()
{
    FlatOptionTexts t;
    t.quantity = "300";
    t.level = 10;
    t.maxHedges = "3";
    t.interval = "1000";
    t.autoHedge = true;
    t.strategy = "7";
    t.volQuantile = "80";
    t.moveRatio = "20";
    t.upperBound = "20";
    t.upperRatio = "30.9";
    t.lowerBound = "-30";
    t.lowerRatio = "40";
    t.deltaCap = "0.9";
    t.hedgeKind = 2;
    t.fundHedge = 555;
    t.futuresHedge = 777;
    t.offsetIndex = 3;
    return t;
}

TEST(FlatOptions, WrittenIntoTheLine)
{
    AccountHedgeEntry entry;
    // The mode decides whether the hedge kind, instrument and offset inputs are applied at all.
    entry.Mode = EM_ByUnderlying;
    AccountInstrumentHedge line;
    line.Entry = &entry;
    ApplyFlatOptions(line, Texts(), 42);
    EXPECT_EQ(line.FlatQuantity, 300);
    EXPECT_EQ(line.PriceLevel, 10);
    // NaN marks that no price is set, because byPrice is left off; NaN is unequal even to itself,
    // hence isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(line.FlatPrice));
    EXPECT_EQ(line.MaxHedges, 3);
    EXPECT_EQ(line.MinInterval, 1000);
    EXPECT_EQ(line.AutoHedge, 1);
    EXPECT_EQ(line.Strategy, 7);
    EXPECT_DOUBLE_EQ(line.VolQuantile, 80);
    EXPECT_EQ(line.MoveRatio, 20);
    // The band typed in percent: 20 % and -30 % of the notional.
    EXPECT_DOUBLE_EQ(line.UpperBound, 0.2);
    EXPECT_EQ(line.UpperRatio, 30);  // truncated
    EXPECT_DOUBLE_EQ(line.LowerBound, -0.3);
    EXPECT_EQ(line.LowerRatio, 40);
    EXPECT_DOUBLE_EQ(line.DeltaCap, 0.9);
    // Not an account-value book: kind, instrument and offset stay.
    EXPECT_EQ(line.HedgeKind, 2);
    EXPECT_EQ(line.ChosenHedgeInstrument, 0);
    EXPECT_EQ(line.OffsetChoice, 1);
}

// One dialog choice (kind) and the three line fields expected from it.
struct KindCase
{
    int kind;
    int32_t hedgeKind;
    int64_t chosen;
    uint8_t offset;
};

TEST(FlatOptions, HedgeKindOfAccountValueBooks)
{
    AccountHedgeEntry entry;
    entry.Mode = EM_AccountValue;
    // Kind 0 takes the futures choice 777 and the typed offset 3. Kind 1 takes the third argument,
    // 42, and kind 2 the fund choice 555; both give offset 1 although 3 was entered.
    for (const KindCase& c : {KindCase{0, 0, 777, 3}, KindCase{1, 1, 42, 1}, KindCase{2, 2, 555, 1}}) {
        // A new line per case, so no field set by the previous kind can carry over.
        AccountInstrumentHedge line;
        line.Entry = &entry;
        FlatOptionTexts t = Texts();
        t.hedgeKind = c.kind;
        ApplyFlatOptions(line, t, 42);
        EXPECT_EQ(line.HedgeKind, c.hedgeKind) << c.kind;
        EXPECT_EQ(line.ChosenHedgeInstrument, c.chosen) << c.kind;
        EXPECT_EQ(line.OffsetChoice, c.offset) << c.kind;
    }
}

TEST(FlatOptions, PriceChoiceAndTextsThatAreNoNumbers)
{
    AccountInstrumentHedge line;
    FlatOptionTexts t = Texts();
    t.level = -1;  // "-"
    // The quantile is read as a whole number: "80" gives 80, but "12.5" gives 0, unlike the ratio
    // "30.9", which is cut to 30.
    t.volQuantile = "12.5";
    ApplyFlatOptions(line, t, 42);
    // 255 is -1 reduced to eight unsigned bits, and stands for no level chosen.
    EXPECT_EQ(line.PriceLevel, 255);
    EXPECT_TRUE(std::isnan(line.FlatPrice));
    EXPECT_DOUBLE_EQ(line.VolQuantile, 0);  // switches the move trigger off

    t.byPrice = true;
    t.price = "10.25";
    ApplyFlatOptions(line, t, 42);
    EXPECT_DOUBLE_EQ(line.FlatPrice, 10.25);
    EXPECT_EQ(line.PriceLevel, 255);

    EXPECT_EQ(FlatOptionNumber(0.1), "0.1");
    EXPECT_EQ(FlatOptionNumber(-0.1), "-0.1");
    // At most six significant digits are kept, so a seven-digit value is rounded and switches to
    // exponent form.
    EXPECT_EQ(FlatOptionNumber(1234567.0), "1.23457e+06");
}

// "Delta敞口上限(%)" and "Delta敞口下限(%)": the line holds the band as a
// fraction of the notional (0.1 for 10 %), the dialog shows and takes the
// percent its labels name; a user typing 10 sets 10 %, not 1,000 %.
TEST(FlatOptions, ExposureBandInPercent)
{
    struct Case
    {
        const char* typed;
        double held;
    };
    // Typed text and the fraction held: 12.5 / 100 = 0.125. Text that is no number gives 0.
    for (const Case& c : {Case{"10", 0.1}, Case{"-10", -0.1}, Case{"12.5", 0.125}, Case{"0.5", 0.005},
                          Case{"abc", 0.0}}) {
        EXPECT_DOUBLE_EQ(PercentToFraction(QString::fromLatin1(c.typed)), c.held) << c.typed;
        AccountInstrumentHedge line;
        FlatOptionTexts t = Texts();
        t.upperBound = QString::fromLatin1(c.typed);
        // Both bounds get the same text, which shows that the sign is kept as typed: 10 as the
        // lower bound is held as 0.1, not -0.1.
        t.lowerBound = QString::fromLatin1(c.typed);
        ApplyFlatOptions(line, t, 42);
        EXPECT_DOUBLE_EQ(line.UpperBound, c.held) << c.typed;
        EXPECT_DOUBLE_EQ(line.LowerBound, c.held) << c.typed;
    }
    // Shown back as typed, the initial band reading 10 and -10.
    EXPECT_EQ(FractionAsPercent(0.1), "10");
    EXPECT_EQ(FractionAsPercent(-0.1), "-10");
    EXPECT_EQ(FractionAsPercent(0.125), "12.5");
    EXPECT_EQ(FractionAsPercent(AccountInstrumentHedge().UpperBound), "10");
    EXPECT_EQ(FractionAsPercent(AccountInstrumentHedge().LowerBound), "-10");
}

TEST(FlatOptionDialog, OpensFromThePanelListWithItsDefaults)
{
    RegisterDeskRiskPanels();
    std::unique_ptr<QWidget> widget(CreatePanel(111));
    auto* dialog = qobject_cast<PanelFlatOption*>(widget.get());
    // qobject_cast yields null for any other widget type, so the test stops here before using the
    // pointer.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("场外期权对冲选项:"));
    EXPECT_EQ(dialog->Line(), nullptr);
    EXPECT_EQ(dialog->Field("account")->text(), "0");
    EXPECT_TRUE(dialog->Field("instrument")->text().isEmpty());
    EXPECT_EQ(dialog->Field("strategy")->text(), "-1");
    EXPECT_EQ(dialog->Field("moveRatio")->text(), "100");
    EXPECT_EQ(dialog->Field("upper")->text(), "10");
    EXPECT_EQ(dialog->Field("lower")->text(), "-10");
    EXPECT_EQ(dialog->Field("upperRatio")->text(), "50");
    EXPECT_FALSE(dialog->Field("price")->isEnabled());
    EXPECT_EQ(dialog->LevelBox()->currentText(), "-");

    // Shown first because the button checks below depend on isVisible().
    dialog->show();
    // "价格：" enables the price and disables the level box, "档位：" the opposite.
    dialog->PriceGroup()->button(0)->click();
    EXPECT_TRUE(dialog->Field("price")->isEnabled());
    EXPECT_FALSE(dialog->LevelBox()->isEnabled());
    dialog->PriceGroup()->button(1)->click();
    EXPECT_FALSE(dialog->Field("price")->isEnabled());

    // Without a line "确定" does nothing; "取消" closes.
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("确定"))
            ok = b;
        if (b->text() == QStringLiteral("取消"))
            cancel = b;
    }
    // A caption not found leaves its pointer null; stop before clicking it.
    ASSERT_TRUE(ok && cancel);
    ok->click();
    EXPECT_TRUE(dialog->isVisible());
    cancel->click();
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
