#include "tests/products/ProductTestSupport.h"

#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeQuantity.h"
#include "pricing/params/TradeTerms.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "products/CloseOut.h"
#include "products/EntryTrade.h"
#include "products/PanelInputTradeOptionOTC.h"
#include "products/ProductHooks.h"
#include "products/ProductPanels.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/TickStore.h"
#include "app/DatabaseManager.h"
#include "desk_risk/OtcTradeLoading.h"
#include "desk_risk/TradeInitialPrice.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "support/SetClock.h"
#include "tests/pricing/PdeTestSupport.h"
#include "support/CutProxy.h"
#include "support/OtherDesk.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/CDateEdit.h"
#include "ui/widgets/WidgetObserveGlobal.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QComboBox>
#include <QCoreApplication>
#include <QTimerEvent>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>

#include <functional>
#include <vector>

namespace {

using Window = PanelInputTradeOptionOTC;

// Stands in for the pricing tools' parameter table: names in column 0, the
// leg's values in column 1, its structure in row 2.
class ParamTableStandIn
{
public:
    ParamTableStandIn()
    {
        ProductHooks::SetFillParamTable([](QTableWidget* table, const std::vector<OptionStructure>& legs,
                                           const ProductHooks::ButtonConnector&,
                                           const ProductHooks::ButtonConnector&) {
            table->clearContents();
            table->setRowCount(0);
            if (legs.empty())
                return;
            QStringList names = {QStringLiteral("定价编号"), QStringLiteral("交易"), QStringLiteral("结构")};
            for (const auto& param : legs[0].Params())
                if (!names.contains(param.first))
                    names << param.first;
            table->setRowCount(names.size());
            for (int r = 0; r < names.size(); ++r) {
                table->setItem(r, 0, new QTableWidgetItem(names[r]));
                const QString value = r == 0 ? legs[0].PricingNo() : legs[0].GetParam(names[r]);
                table->setItem(r, 1, new QTableWidgetItem(value));
            }
            auto* number = new QLineEdit(legs[0].PricingNo());
            number->setObjectName(QStringLiteral("sn"));
            table->setCellWidget(0, 1, number);
            // The real fill fits the leg column to its editors, wider than the table's least width.
            table->setColumnWidth(1, 260);
        });
    }
    ~ParamTableStandIn() { ProductHooks::SetFillParamTable({}); }
};

class EntryWindow : public producttest::TradeDb
{
protected:
    void SetUp() override
    {
        producttest::TradeDb::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        RegisterProductPanels();
        window = qobject_cast<Window*>(GetPanel(133));
        ASSERT_NE(window, nullptr);
        window->on_pushButton_clear_clicked();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        producttest::TradeDb::TearDown();
    }

    // Query a stored trade and take it into the form.
    void LoadStored(const QString& tradeId)
    {
        window->lineEdit_tradeId->setText(tradeId);
        window->on_pushButton_query_clicked();
        window->on_pushButton_param_clicked();
    }

    ParamTableStandIn standIn;
    Window* window = nullptr;
};

TEST_P(EntryWindow, IsTheOneInstance)
{
    EXPECT_EQ(window, Window::Instance());
    EXPECT_EQ(GetPanel(133), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("场外期权交易信息"));
    EXPECT_EQ(window->lineEdit_annualFactor->text().isEmpty(), true);  // the reset empties it
}

// A read of the trade's stored records that fails (its side row, its deal
// row, its close-outs, its book) leaves no form half filled to be saved over
// the trade (a book or counterparty at its default): the form and the
// parameter table are emptied and the window says 读取失败. Read again, the
// form holds the stored trade (book 8, CP01).
TEST_P(EntryWindow, AFailedReadOfTheStoredRecordsLeavesNoFormToSave)
{
    const char* reads[] = {"from transaction_asso_info", "from transaction_info", "from termination_info",
                           "from book ", "option_structure_tier where TradeID"};
    for (const char* read : reads) {
        SCOPED_TRACE(read);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        {
            TestDb::FailingReads away({QString::fromLatin1(read)});
            window->lineEdit_tradeId->setText(QStringLiteral("T1"));
            window->on_pushButton_query_clicked();
            EXPECT_GT(away.Failed(), 0);
        }
        EXPECT_EQ(window->tableWidget_param->rowCount(), 0);
        EXPECT_NE(window->comboBox_book->currentText(), QStringLiteral("8"));
        ASSERT_FALSE(dialogs.Seen().empty());
        // The deal row is read first for its book: refused as unread.
        EXPECT_TRUE(dialogs.Seen().back().text.contains(QStringLiteral("读取失败")))
            << dialogs.Seen().back().text.toStdString();
        LoadStored(QStringLiteral("T1"));
        EXPECT_EQ(window->comboBox_book->currentText(), QStringLiteral("8"));
        EXPECT_EQ(window->comboBox_counterparty->currentText(), QStringLiteral("CP01"));
    }
}

TEST_P(EntryWindow, QueryAndTransferShowAStoredTrade)
{
    LoadStored(QStringLiteral("T1"));
    EXPECT_EQ(window->HeldLeg().PricingNo(), "T1");
    EXPECT_EQ(window->lineEdit_structure->text(), QStringLiteral("香草"));
    EXPECT_EQ(window->lineEdit_underlying->text(), "600000.SH");
    EXPECT_EQ(window->lineEdit_initialPrice->text(), "10");
    EXPECT_EQ(window->lineEdit_notional->text(), "1000000");
    EXPECT_EQ(window->lineEdit_quantity->text(), "100000");
    EXPECT_EQ(window->lineEdit_strike->text(), "10");
    EXPECT_EQ(window->lineEdit_premium->text(), "50000");  // the stored trade's, the leg holds none
    EXPECT_EQ(window->lineEdit_volatility->text(), "0.25");
    EXPECT_EQ(window->dateEdit_deal->date(), QDate(2024, 1, 2));
    EXPECT_EQ(window->dateEdit_start->date(), QDate(2024, 1, 2));
    EXPECT_EQ(window->dateEdit_expiry->date(), QDate(2024, 7, 2));
    EXPECT_EQ(window->dateEdit_delivery->date(), QDate(2024, 7, 2));
    // The stored deal and side data.
    EXPECT_EQ(window->lineEdit_confirmationId->text(), "CONF-1");
    EXPECT_EQ(window->comboBox_sales->currentText(), QStringLiteral("销售2"));
    EXPECT_EQ(window->comboBox_currency->currentText(), "Y");
    EXPECT_EQ(window->lineEdit_exchangeRate->text(), "1");
    EXPECT_EQ(window->comboBox_counterparty->currentText(), "CP01");
    EXPECT_EQ(window->comboBox_book->currentText(), "8");
    EXPECT_EQ(window->lineEdit_ourParty->text(), "10005");
    EXPECT_EQ(window->comboBox_direction->currentText(), QStringLiteral("买"));
    EXPECT_EQ(window->comboBox_tradeState->currentText(), QStringLiteral("存续"));
    EXPECT_EQ(window->lineEdit_remainingQuantity->text(), "100000");
    EXPECT_EQ(window->lineEdit_currentNotional->text(), "1000000.00");
    EXPECT_EQ(window->lineEdit_closeCount->text(), "0");
    EXPECT_EQ(window->lineEdit_bookType->text(), QStringLiteral("交易"));
    // Not a snowball: the schedule shows dates only.
    EXPECT_TRUE(window->observe->Table()->isColumnHidden(1));

    // A number without parameter rows clears the form and keeps the table.
    const int rows = window->tableWidget_param->rowCount();
    window->lineEdit_tradeId->setText(QStringLiteral("T404"));
    window->on_pushButton_query_clicked();
    EXPECT_TRUE(window->lineEdit_structure->text().isEmpty());
    EXPECT_EQ(window->tableWidget_param->rowCount(), rows);
}

// A house trade carries no client account (0): "我方" stays empty rather
// than showing the 0.
TEST_P(EntryWindow, AHouseTradeShowsNoClientAccount)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("update transaction_info set ClientAccount = 0 where TradeID = 'T1'")));
    LoadStored(QStringLiteral("T1"));
    EXPECT_EQ(window->comboBox_book->currentText(), "8");  // the deal row was read
    EXPECT_EQ(window->lineEdit_ourParty->text(), QString());
}

TEST_P(EntryWindow, ALegWithoutAPriceLeavesQuantityAndScheduleAlone)
{
    OptionStructure leg;
    leg.SetPricingNo(QStringLiteral("P9"));
    leg.SetParam(QStringLiteral("结构"), QStringLiteral("雪球"));
    leg.SetParam(QStringLiteral("期初价格"), QStringLiteral("0"));
    leg.SetParam(QStringLiteral("名义本金"), QStringLiteral("1000000"));
    leg.SetParam(QStringLiteral("敲出观察日"), QStringLiteral("20240105_20240205"));
    window->LoadProduct(leg);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_param_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("请检查期初价格和名义名本!"));
    EXPECT_TRUE(window->lineEdit_quantity->text().isEmpty());
    EXPECT_EQ(window->observe->Table()->rowCount(), 0);
    EXPECT_EQ(window->lineEdit_structure->text(), QStringLiteral("雪球"));
}

// "权利金(成交)" shows the premium as the booking stores it, an amount: a leg
// in percent gives that percent of its notional (10 % of 1,000,000 was shown
// "-" although the booking stored 100000); a stored trade's premium wins.
TEST_P(EntryWindow, ThePremiumIsShownAsTheAmountTheBookingStores)
{
    const struct
    {
        const char* mode;
        const char* premium;
        const char* tradeId;
        const char* shown;
    } cases[] = {
        {"百分比", "10", "P9", "100000"},
        {"百分比", "2.5%", "P9", "25000"},
        {"数值", "25000", "P9", "25000"},
        {"百分比", "abc", "P9", "-"},
        {"百分比", "10", "T1", "50000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.premium);
        OptionStructure leg;
        leg.SetPricingNo(QStringLiteral("P9"));
        leg.SetParam(QStringLiteral("结构"), QStringLiteral("香草"));
        leg.SetParam(QStringLiteral("价格模式"), QString::fromUtf8(c.mode));
        leg.SetParam(QStringLiteral("期初价格"), QStringLiteral("10"));
        leg.SetParam(QStringLiteral("名义本金"), QStringLiteral("1000000"));
        leg.SetParam(QStringLiteral("权利金"), QString::fromUtf8(c.premium));
        window->lineEdit_tradeId->setText(QString::fromLatin1(c.tradeId));
        window->LoadProduct(leg);
        window->on_pushButton_param_clicked();
        EXPECT_EQ(window->lineEdit_premium->text(), QString::fromLatin1(c.shown));
    }
}

// A vanilla leg booked from the pricing window, queried and taken into the
// form, shows what the booking stored: its exercise style and call or put
// (they read "-"), a rate of 1 between "Y" and "Y" where the booking stored
// none (it read 0), and a parameter table wide enough to show its values.
TEST_P(EntryWindow, ABookedVanillaLegLoadsAsBooked)
{
    OptionStructure leg;
    leg.SetPricingNo(QStringLiteral("T202612140002"));
    const std::pair<const char*, const char*> params[] = {
        {"结构", "香草"},     {"交易", "买"},           {"标的物", "600000.SH"}, {"期初价格", "6.63"},
        {"名义本金", "1000000"}, {"起始日", "20261214"}, {"到期日", "20271214"},  {"价格模式", "数值"},
        {"权利金", "100000"},     {"行权价", "6.63"},       {"方向", "看涨"},        {"行权方式", "欧式"},
        {"期限", "1Y"},       {"波动率", "0.2"}};
    for (const auto& p : params)
        leg.SetParam(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
    ScriptedDialogs dialogs;
    ASSERT_EQ(leg.BookTrade(1, 8, QStringLiteral("客户甲")), 0);

    LoadStored(QStringLiteral("T202612140002"));
    EXPECT_EQ(window->lineEdit_structure->text(), QStringLiteral("香草"));
    EXPECT_EQ(window->lineEdit_initialPrice->text(), "6.63");
    EXPECT_EQ(window->lineEdit_strike->text(), "6.63");
    EXPECT_EQ(window->lineEdit_premium->text(), "100000");
    EXPECT_EQ(window->comboBox_exercise->currentText(), QStringLiteral("欧式"));
    EXPECT_EQ(window->comboBox_upDown->currentText(), QStringLiteral("涨"));
    EXPECT_EQ(window->comboBox_currency->currentText(), "Y");
    EXPECT_EQ(window->lineEdit_exchangeRate->text(), "1");
    EXPECT_EQ(window->comboBox_counterparty->currentText(), "CP01");

    QTableWidget* table = window->tableWidget_param;
    int columns = table->verticalHeader()->sizeHint().width();
    for (int c = 0; c < table->columnCount(); ++c)
        columns += table->columnWidth(c);
    EXPECT_GE(table->minimumWidth(), columns);

    // A put, American, and a leg that names neither.
    leg.SetParam(QStringLiteral("方向"), QStringLiteral("看跌"));
    leg.SetParam(QStringLiteral("行权方式"), QStringLiteral("美式"));
    window->LoadProduct(leg);
    window->on_pushButton_param_clicked();
    EXPECT_EQ(window->comboBox_exercise->currentText(), QStringLiteral("美式"));
    EXPECT_EQ(window->comboBox_upDown->currentText(), QStringLiteral("跌"));
    OptionStructure bare;
    bare.SetPricingNo(QStringLiteral("T202612140002"));
    bare.SetParam(QStringLiteral("期初价格"), QStringLiteral("6.63"));
    bare.SetParam(QStringLiteral("名义本金"), QStringLiteral("1000000"));
    window->LoadProduct(bare);
    window->on_pushButton_param_clicked();
    EXPECT_EQ(window->comboBox_exercise->currentText(), QStringLiteral("-"));
    EXPECT_EQ(window->comboBox_upDown->currentText(), QStringLiteral("-"));
}

// After ">>" the schedule editor's term is the trade's (it stayed on today
// and a year on), and "操作时间" reads as every other window writes a time.
TEST_P(EntryWindow, TheScheduleEditorTakesTheTradesTermAndTheTimeReadsInFull)
{
    OptionStructure leg;
    leg.SetPricingNo(QStringLiteral("P9"));
    leg.SetParam(QStringLiteral("结构"), QStringLiteral("雪球"));
    leg.SetParam(QStringLiteral("期初价格"), QStringLiteral("6.60"));
    leg.SetParam(QStringLiteral("名义本金"), QStringLiteral("3000000"));
    leg.SetParam(QStringLiteral("起始日"), QStringLiteral("20261113"));
    leg.SetParam(QStringLiteral("到期日"), QStringLiteral("20271113"));
    leg.SetParam(QStringLiteral("敲出观察日"), QStringLiteral("20261214_20270113"));
    leg.SetParam(QStringLiteral("敲出障碍价"), QStringLiteral("6.80"));
    window->lineEdit_tradeId->setText(QStringLiteral("DH002"));
    window->LoadProduct(leg);
    window->on_pushButton_param_clicked();
    EXPECT_EQ(window->dateEdit_deal->date(), QDate(2026, 11, 13));
    EXPECT_EQ(window->observe->GetStartDate(), QDate(2026, 11, 13));
    EXPECT_EQ(window->observe->GetEndDate(), QDate(2027, 11, 13));
    ASSERT_EQ(window->observe->Table()->rowCount(), 2);
    EXPECT_EQ(window->observe->Table()->item(0, 0)->text(), QStringLiteral("20261214"));

    const QString shown = window->dateTimeEdit_operation->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
}

// A term running past the desk calendar's last day is not stored: its open days
// cannot be counted. The box names that day; nothing is written.
TEST_P(EntryWindow, ATermPastTheCalendarIsNotStored)
{
    const std::vector<int32_t> days = GetCalendar()->Days();
    ASSERT_FALSE(days.empty());
    const QDate last = QDate::fromString(QString::number(days.back()), QStringLiteral("yyyyMMdd"));
    const QDate end = last.addDays(12);
    window->ResetForNewTrade();
    const QString number = window->lineEdit_tradeId->text();
    window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
    window->lineEdit_structure->setText(QStringLiteral("香草"));
    window->lineEdit_notional->setText(QStringLiteral("1000000"));
    window->lineEdit_initialPrice->setText(QStringLiteral("4"));
    window->comboBox_book->setCurrentText(QStringLiteral("8"));
    window->dateEdit_deal->setDate(last.addMonths(-6));
    window->dateEdit_start->setDate(last.addMonths(-6));
    window->dateEdit_expiry->setDate(end);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_confirm_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("到期日"));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("到期日%1晚于交易日历的最后一日%2，无法计算剩余交易日")
                                          .arg(end.toString(QStringLiteral("yyyyMMdd")))
                                          .arg(days.back()));
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from transaction_info where TradeID='%1'").arg(number)),
              QStringList{"0"});
}

TEST_P(EntryWindow, NewTradeIsSavedWhole)
{
    window->ResetForNewTrade();
    const QString first = window->lineEdit_tradeId->text();
    window->ResetForNewTrade();
    const QString number = window->lineEdit_tradeId->text();
    EXPECT_EQ(number.mid(1).toLongLong(), first.mid(1).toLongLong() + 1);

    window->lineEdit_underlying->setText(QStringLiteral("600001"));
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("标的合约"));
        EXPECT_TRUE(dialogs.Seen()[0].text.startsWith(QStringLiteral("'标的合约'无后缀")));
    }
    window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
    window->lineEdit_structure->setText(QStringLiteral("香草"));
    window->lineEdit_notional->setText(QStringLiteral("1000000.5"));
    window->lineEdit_quantity->setText(QStringLiteral("333333"));
    window->lineEdit_initialPrice->setText(QStringLiteral("3"));
    window->lineEdit_premium->setText(QStringLiteral("33333.3"));
    window->lineEdit_volatility->setText(QStringLiteral("abc"));
    window->comboBox_book->setCurrentText(QStringLiteral("8"));
    // 333,333 typed where the rule gives 1,000,000.5 / 3 = 333,333.5: said, and stored as typed once confirmed.
    const QString asked =
        QStringLiteral("成交数量333333与名义本金/期初价格的333333.5不符，仍按成交数量333333保存？");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    window->on_pushButton_confirm_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[0].text, asked);
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("添加成功"));
    EXPECT_EQ(dialogs.Seen()[2].text, number + QStringLiteral("期权结构已更新！"));
    const QString where = QStringLiteral(" where TradeID='%1'").arg(number);
    EXPECT_EQ(db->Rows(QStringLiteral("select InstrumentType, BookID, UndrlygAssetQty, NotinalPrincipleAmt*10 "
                                      "from transaction_info") + where),
              QStringList{QStringLiteral("OPTION|8|333333|10000005")});
    EXPECT_EQ(db->Rows(QStringLiteral("select OptionStructureType, UndrlygAssetInitialPrice, ExercisePrice, "
                                      "NonAnnualOptionFee, InitialValue*10, OptionValuePerShare*10, Volatility "
                                      "from option_structure") + where),
              QStringList{QStringLiteral("香草|3|NULL|0|333333|1|NULL")});
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from transaction_asso_info") + where), QStringList{"1"});

    // Saved again: the rows are updated in place, no key met (the side row
    // was inserted again and refused with "插入数据库错误："). No strike is
    // none, as the booking stores it (it was 0 here).
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    window->lineEdit_strike->setText(QStringLiteral("-"));
    window->lineEdit_volatility->setText(QStringLiteral("0.2"));
    window->on_pushButton_confirm_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 5u);
    EXPECT_EQ(dialogs.Seen()[4].text, number + QStringLiteral("期权结构已更新！"));
    EXPECT_EQ(db->Rows(QStringLiteral("select Volatility, ExercisePrice from option_structure") + where),
              QStringList{"0.2|NULL"});

    // Refused: nothing is written.
    window->lineEdit_volatility->setText(QStringLiteral("0.3"));
    dialogs.Button(QMessageBox::No);
    window->on_pushButton_confirm_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 6u);
    EXPECT_EQ(dialogs.Seen()[5].text, asked);
    EXPECT_EQ(db->Rows(QStringLiteral("select Volatility from option_structure") + where), QStringList{"0.2"});
}

// A trade typed in by hand with 成交数量 left empty: the quantity is the
// notional over the initial price, as a leg taken from the pricing window
// gets it (1,000,000 / 3,500 = 285.7142857142857, the premium 50,000 / that
// = 175 a unit), and the form shows it. Stored as 0 with no premium per
// unit, no close-out by quantity could take the trade.
TEST_P(EntryWindow, AQuantityLeftEmptyIsTheNotionalOverTheInitialPrice)
{
    window->ResetForNewTrade();
    const QString number = window->lineEdit_tradeId->text();
    window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
    window->lineEdit_structure->setText(QStringLiteral("香草"));
    window->lineEdit_initialPrice->setText(QStringLiteral("3500"));
    window->lineEdit_strike->setText(QStringLiteral("3500"));
    window->lineEdit_notional->setText(QStringLiteral("1000000"));
    window->lineEdit_premium->setText(QStringLiteral("50000"));
    window->lineEdit_quantity->clear();
    window->comboBox_book->setCurrentText(QStringLiteral("8"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    window->on_pushButton_confirm_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("添加成功"));
    const QString where = QStringLiteral(" where TradeID='%1'").arg(number);
    EXPECT_EQ(db->Rows(QStringLiteral("select UndrlygAssetQty from transaction_info") + where),
              QStringList{QStringLiteral("285.7142857142857")});
    EXPECT_EQ(db->Rows(QStringLiteral("select InitialValue, OptionValuePerShare from option_structure") + where),
              QStringList{QStringLiteral("50000|175")});
    EXPECT_EQ(window->lineEdit_quantity->text(), QStringLiteral("285.7142857142857"));
    EXPECT_EQ(GetRemainingQuantity(number), QStringLiteral("285.7142857142857"));
}

// Two users' books in one database: a trade saved into the other user's book
// (the form's book list was filled before the login) is refused with the book
// named and writes nothing; the user's own book saves.
TEST_P(EntryWindow, AnotherUsersBookIsRefusedWithTheBookNamed)
{
    for (const char* binding : {"('trader1', 8, 20240102)", "('trader2', 9, 20240102)"})
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into account_user values %1").arg(QLatin1String(binding))));
    AccountManager store(QStringLiteral("trader1"), false);
    store.LoadUserAccountIds();
    const QString number = QStringLiteral("T202401020007");
    const QString where = QStringLiteral(" where TradeID='%1'").arg(number);
    const struct
    {
        const char* book;
        QStringList boxes;
        const char* stored;
    } cases[] = {
        {"9", {QStringLiteral("簿记账户9不是当前用户trader1的账户，不能在其中簿记")}, "0"},
        {"8", {QStringLiteral("添加成功"), number + QStringLiteral("期权结构已更新！")}, "1"},
    };
    for (const auto& c : cases) {
        window->ResetForNewTrade();
        window->lineEdit_tradeId->setText(number);
        window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
        window->lineEdit_structure->setText(QStringLiteral("香草"));
        window->comboBox_book->setCurrentText(QLatin1String(c.book));
        ASSERT_EQ(window->comboBox_book->currentText(), QLatin1String(c.book));
        ScriptedDialogs dialogs;
        for (int i = 0; i < c.boxes.size(); ++i)
            dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        QStringList seen;
        for (const auto& box : dialogs.Seen())
            seen << box.text;
        EXPECT_EQ(seen, c.boxes) << c.book;
        for (const char* table : {"transaction_info", "transaction_asso_info", "option_structure"})
            EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)) + where),
                      QStringList{QLatin1String(c.stored)})
                << c.book << " " << table;
    }
}

// The same two users: trader2 neither looks up, re-saves nor closes out
// trader1's stored T1 under its number (even with his own book in the form);
// its rows stay as they were. trader1 re-saves it.
TEST_P(EntryWindow, AnotherUsersStoredTradeIsNeitherShownNorReSaved)
{
    for (const char* binding : {"('trader1', 8, 20240102)", "('trader2', 9, 20240102)"})
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into account_user values %1").arg(QLatin1String(binding))));
    const QString where = QStringLiteral(" where TradeID='T1'");
    const auto stored = [&] {
        return db->Rows(QStringLiteral("select * from option_structure") + where) +
               db->Rows(QStringLiteral("select * from transaction_info") + where);
    };
    const QStringList before = stored();
    const QString refusal = QStringLiteral("交易T1在簿记账户8中，不是当前用户trader2的账户，不能查看或修改");
    const struct
    {
        const char* user;
        QStringList lookup, save;
    } cases[] = {
        {"trader2", {refusal}, {refusal}},
        {"trader1", {}, {QStringLiteral("T1期权结构已更新！")}},
    };
    for (const auto& c : cases) {
        AccountManager store(QLatin1String(c.user), false);
        store.LoadUserAccountIds();
        const auto texts = [](const ScriptedDialogs& dialogs) {
            QStringList seen;
            for (const auto& box : dialogs.Seen())
                seen << box.text;
            return seen;
        };
        {
            ScriptedDialogs dialogs;
            for (int i = 0; i < c.lookup.size(); ++i)
                dialogs.Button(QMessageBox::Ok);
            window->lineEdit_tradeId->setText(QStringLiteral("T1"));
            window->on_pushButton_query_clicked();
            EXPECT_EQ(texts(dialogs), c.lookup) << c.user;
            EXPECT_EQ(window->tableWidget_param->rowCount() > 0, c.lookup.isEmpty()) << c.user;
        }
        window->on_pushButton_clear_clicked();
        window->lineEdit_tradeId->setText(QStringLiteral("T1"));
        window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
        window->lineEdit_structure->setText(QStringLiteral("香草"));
        window->comboBox_book->setCurrentText(QStringLiteral("9"));
        if (QLatin1String(c.user) == QLatin1String("trader1"))
            window->comboBox_book->setCurrentText(QStringLiteral("8"));
        ScriptedDialogs dialogs;
        for (int i = 0; i < c.save.size() + 1; ++i)
            dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        const QStringList seen = texts(dialogs);
        ASSERT_FALSE(seen.isEmpty()) << c.user;
        EXPECT_EQ(seen.back(), c.save.back()) << c.user;
        if (c.lookup.isEmpty())
            continue;
        EXPECT_EQ(seen, c.save) << c.user;
        EXPECT_EQ(stored(), before) << c.user;
        // Nor is it closed out under its number.
        window->dateEdit_termination->setDate(QDate(2024, 3, 1));
        window->lineEdit_closePrice->setText(QStringLiteral("11"));
        window->lineEdit_closeVolatility->setText(QStringLiteral("0.3"));
        window->lineEdit_closeQuantity->setText(QStringLiteral("100"));
        ScriptedDialogs closing;
        closing.Button(QMessageBox::Ok);
        window->on_pushButton_close_clicked();
        EXPECT_EQ(texts(closing), QStringList{refusal});
        EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info")), QStringList{"0"});
    }
}

// 保存 asks before storing an initial price that is plainly another
// underlying's (3,500 beside 600000.SH at 6.64), by the rule the pricing
// window asks by: Yes stores the underlying's price with the strike at the
// same share of it (a strike of 3,605 on a 6.64 stock means nothing), No
// keeps both, Cancel stores nothing; a price near its own is not asked about.
TEST_P(EntryWindow, SavingAsksAboutAnotherUnderlyingsInitialPrice)
{
    TickStore ticks;
    Tick tick;
    tick.Instrument = 180000000000600000LL;
    tick.Last = 6.64;
    ticks.Update(tick);
    TickStore::SetInstance(&ticks);
    const struct
    {
        const char* name;
        const char* price;
        const char* strike;
        QMessageBox::StandardButton answer;  // NoButton: no question
        const char* stored;                  // price|strike stored; null: nothing
    } cases[] = {
        {"yes", "3500", "3605", QMessageBox::Yes, "6.64|6.8392"},
        {"no", "3500", "3605", QMessageBox::No, "3500|3605"},
        {"cancel", "3500", "3605", QMessageBox::Cancel, nullptr},
        {"near its own", "6.5", "6.7", QMessageBox::NoButton, "6.5|6.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->ResetForNewTrade();
        const QString number = window->lineEdit_tradeId->text();
        window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
        window->lineEdit_structure->setText(QStringLiteral("香草"));
        window->comboBox_book->setCurrentText(QStringLiteral("8"));
        window->lineEdit_initialPrice->setText(QLatin1String(c.price));
        window->lineEdit_strike->setText(QLatin1String(c.strike));
        ScriptedDialogs dialogs;
        if (c.answer != QMessageBox::NoButton)
            dialogs.Button(c.answer);
        if (c.stored)
            dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        QStringList seen;
        for (const auto& box : dialogs.Seen())
            seen << box.text;
        QStringList expected;
        if (c.answer != QMessageBox::NoButton)
            expected << number + QStringLiteral("：期初价格3500不是标的物600000.SH的价格（6.64）。\n改用600000.SH的价格6.64？"
                                                "\n行权价将随之按同一比例调整（×6.64/3500）。");
        if (c.stored)
            expected << QStringLiteral("添加成功") << number + QStringLiteral("期权结构已更新！");
        EXPECT_EQ(seen, expected);
        const QString where = QStringLiteral(" where TradeID='%1'").arg(number);
        EXPECT_EQ(db->Rows(QStringLiteral("select UndrlygAssetInitialPrice, ExercisePrice from option_structure") +
                           where),
                  c.stored ? QStringList{QLatin1String(c.stored)} : QStringList{});
        EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from transaction_info") + where),
                  QStringList{c.stored ? "1" : "0"});
        if (c.stored) {
            EXPECT_EQ(window->lineEdit_initialPrice->text() + '|' + window->lineEdit_strike->text(),
                      QLatin1String(c.stored));
        }
    }
    TickStore::SetInstance(nullptr);
}

// 新增 after 查询: the 成交数量 shown was T1's booked one. Under a new
// number it is a typed quantity, asked about when off the rule (1,000,000 /
// 10 = 100,000; T1 shows its booked 70,000), not taken as read.
TEST_P(EntryWindow, ANewTradeAfterAQueryAsksAboutTheQuantityItKept)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("update transaction_info set UndrlygAssetQty = 70000 where TradeID = 'T1'")));
    LoadStored(QStringLiteral("T1"));
    ASSERT_EQ(window->lineEdit_quantity->text(), QStringLiteral("70000"));
    window->ResetForNewTrade();
    const QString number = window->lineEdit_tradeId->text();
    ASSERT_NE(number, QStringLiteral("T1"));
    window->lineEdit_structure->setText(QStringLiteral("香草"));
    window->comboBox_book->setCurrentText(QStringLiteral("8"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::No);
    window->on_pushButton_confirm_clicked();
    QStringList titles;
    for (const auto& box : dialogs.Seen())
        titles << box.title;
    EXPECT_EQ(titles, QStringList{QStringLiteral("成交数量")});
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from transaction_info where TradeID = '%1'").arg(number)),
              QStringList{"0"});
}

TEST_P(EntryWindow, AFailedNewTradeLeavesNoRow)
{
    // A typed number (a handed-out one would give way to the next).
    window->ResetForNewTrade();
    const QString number = QStringLiteral("T202401020001");
    window->lineEdit_tradeId->setText(number);
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into transaction_asso_info (TradeID) values ('%1')").arg(number)));
    window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_confirm_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("插入数据库错误："));
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from transaction_info where TradeID='%1'").arg(number)),
              QStringList{"0"});
}

// Two workstations are handed the same number for a new trade and the other
// one stores it first, whole or only its deal row so far: the trade here
// takes the next number. It once updated the other desk's trade under the
// number, or failed on the duplicate. Saved again, the trade is updated
// under its own number.
TEST_P(EntryWindow, ANumberAnotherDeskStoredMeanwhileGivesWayToTheNext)
{
    const struct
    {
        const char* name;
        QStringList tables;
    } cases[] = {
        {"whole", {"transaction_info", "option_structure", "transaction_asso_info"}},
        {"dealOnly", {"transaction_info"}},
    };
    TestDb::OtherDesk other;
    ASSERT_TRUE(other.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->ResetForNewTrade();
        const QString handed = window->lineEdit_tradeId->text();
        ASSERT_TRUE(other.Book(handed, c.tables));
        window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
        window->lineEdit_structure->setText(QStringLiteral("香草"));
        window->lineEdit_premium->setText(QStringLiteral("33333.3"));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        const QString saved = window->lineEdit_tradeId->text();
        EXPECT_NE(saved, handed);
        ASSERT_EQ(dialogs.Seen().size(), 3u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("交易编号%1已被占用，已保存为%2").arg(handed, saved));
        EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("添加成功"));
        EXPECT_EQ(dialogs.Seen()[2].text, saved + QStringLiteral("期权结构已更新！"));
        const QString rows = QStringLiteral("select TradeID, OptionStructureType, InitialValue*10 from option_structure "
                                            "where TradeID in ('%1','%2')")
                                 .arg(handed, saved);
        QStringList expected{saved + QStringLiteral("|香草|333333")};
        if (c.tables.contains(QStringLiteral("option_structure")))
            expected.prepend(handed + QStringLiteral("||NULL"));
        EXPECT_EQ(db->Rows(rows), expected);
        EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from transaction_info where TradeID in ('%1','%2')")
                               .arg(handed, saved)),
                  QStringList{"2"});

        // Saved again: its own trade is updated in place, no third number
        // taken and no key met (its side row was inserted again and refused).
        window->lineEdit_volatility->setText(QStringLiteral("0.2"));
        ScriptedDialogs again;
        again.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        EXPECT_EQ(window->lineEdit_tradeId->text(), saved);
        ASSERT_EQ(again.Seen().size(), 1u);
        EXPECT_EQ(again.Seen()[0].text, saved + QStringLiteral("期权结构已更新！"));
        EXPECT_EQ(db->Rows(QStringLiteral("select Volatility from option_structure where TradeID='%1'").arg(saved)),
                  QStringList{"0.2"});
    }
}

// The commit of a new trade whose reply is lost: the window says the outcome
// is unknown (a warning, not "错误代码：" without a code), and the server, which
// had committed, holds the trade once.
TEST_P(EntryWindow, ALostCommitReplyOfANewTradeIsToldAsUnknown)
{
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    QString error;
    ASSERT_TRUE(TestDb::ConnectThrough(db->manager(), proxy.port(), &error)) << error.toStdString();
    window->ResetForNewTrade();
    const QString number = window->lineEdit_tradeId->text();
    window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));

    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_confirm_clicked();
    EXPECT_TRUE(proxy.CutDone());
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("结果未知"));
    EXPECT_EQ(dialogs.Seen()[0].text, OutcomeUnknownText() + QLatin1Char('\n') + number);
    ASSERT_TRUE(db->manager().Reopen());
    for (const char* table : {"transaction_info", "option_structure", "transaction_asso_info"})
        EXPECT_EQ(
            db->Rows(QStringLiteral("select count(*) from %1 where TradeID='%2'").arg(QLatin1String(table), number)),
            QStringList{"1"})
            << table;
}

TEST_P(EntryWindow, BookTypeCopyLocksTheClientFields)
{
    window->lineEdit_bookType->setText(QStringLiteral("复制"));
    EXPECT_FALSE(window->lineEdit_confirmationId->isEnabled());
    EXPECT_FALSE(window->comboBox_counterparty->isEnabled());
    EXPECT_FALSE(window->lineEdit_salesFee->isEnabled());
    window->lineEdit_bookType->setText(QString());
    EXPECT_TRUE(window->comboBox_sales->isEnabled());
}

// The close-out fields start empty: an untouched form once closed 100 at a
// spot of 100 and a volatility of 0.3 that nobody gave.
TEST_P(EntryWindow, AnUntouchedCloseOutFormClosesNothing)
{
    LoadStored(QStringLiteral("T1"));
    EXPECT_EQ(window->lineEdit_closePrice->text(), QString());
    EXPECT_EQ(window->lineEdit_closeQuantity->text(), QString());
    EXPECT_EQ(window->lineEdit_closeVolatility->text(), QString());
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_close_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("请填写'终止标的价格'"));
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info")), QStringList{"0"});
}

TEST_P(EntryWindow, CloseOutOfTheShownTrade)
{
    LoadStored(QStringLiteral("T1"));
    window->dateEdit_termination->setDate(QDate(2024, 3, 1));
    window->lineEdit_closePrice->setText(QStringLiteral("11"));
    window->lineEdit_closeVolatility->setText(QStringLiteral("0.3"));
    window->lineEdit_closeQuantity->setText(QStringLiteral("100.5"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    window->on_pushButton_close_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("警告"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("'终止名义数量'须为整数"));
    window->lineEdit_closeQuantity->setText(QStringLiteral("1e2"));
    window->on_pushButton_close_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("添加成功"));
    EXPECT_EQ(db->Rows(QStringLiteral("select TerminationDate, TerminationQty, TerminationNotionalAmt, "
                                      "CurrentNotionalAmt from termination_info")),
              QStringList{QStringLiteral("20240301|100|1000|999000")});
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from log_otc_revision")), QStringList{"1"});
}

// The entry window's close-out of a trade whose leg holds no dividend rate:
// recorded, its profit unknown (null, not 0.00), and a box names the dividend
// of 600000.SH on the close-out date.
TEST_P(EntryWindow, CloseOutWithoutADividendIsNotValuedAndSaysWhy)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("delete from option_structure_tier where TradeID = 'T1' and "
                                        "ParamName = '%1'").arg(QStringLiteral("分红率"))));
    LoadStored(QStringLiteral("T1"));
    window->dateEdit_termination->setDate(QDate(2024, 3, 1));
    window->lineEdit_closePrice->setText(QStringLiteral("11"));
    window->lineEdit_closeVolatility->setText(QStringLiteral("0.3"));
    window->lineEdit_closeQuantity->setText(QStringLiteral("100"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    window->on_pushButton_close_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("缺少定价参数："));
    EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("分红率:600000.SH,20240301 缺失")))
        << dialogs.Seen()[0].text.toStdString();
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("添加成功"));
    EXPECT_EQ(db->Rows(QStringLiteral("select TerminationQty, TerminationPL from termination_info")),
              QStringList{QStringLiteral("100|NULL")});
}

// Query, ">>" and "保存" of a stored trade change none of its figures: the
// premium the leg does not hold comes from the stored trade, and a close-out
// after the re-save is valued as one before it.
TEST_P(EntryWindow, ReSavingAStoredTradeKeepsItsPremium)
{
    const QString where = QStringLiteral(" where TradeID='T1'");
    const auto stored = [&] {
        return db->Rows(QStringLiteral("select UndrlygAssetInitialPrice, OptionStructureType, InitialValue, "
                                       "OptionValuePerShare, Volatility from option_structure") + where) +
               db->Rows(QStringLiteral("select * from transaction_info") + where) +
               db->Rows(QStringLiteral("select * from transaction_asso_info") + where);
    };
    const auto closeOut = [&] {
        window->dateEdit_termination->setDate(QDate(2024, 3, 1));
        window->lineEdit_closePrice->setText(QStringLiteral("11"));
        window->lineEdit_closeVolatility->setText(QStringLiteral("0.3"));
        window->lineEdit_closeQuantity->setText(QStringLiteral("100"));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_close_clicked();
        EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("添加成功"));
        return db->Rows(QStringLiteral("select TerminationPL from termination_info order by SettlementID")).back();
    };
    const auto save = [&] {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("T1期权结构已更新！"));
    };
    const QStringList before = stored();
    LoadStored(QStringLiteral("T1"));
    EXPECT_EQ(window->lineEdit_premium->text(), "50000");
    const QString valuedBefore = closeOut();

    save();
    EXPECT_EQ(stored(), before);
    // A premium the form does not show ("-", as a leg without the trade leaves it) keeps the stored one.
    window->lineEdit_premium->setText(QStringLiteral("-"));
    save();
    EXPECT_EQ(stored(), before);

    const QString valuedAfter = closeOut();
    EXPECT_NE(valuedAfter, "NULL");
    EXPECT_EQ(valuedAfter, valuedBefore);
}

// 1,000,000 at 3,500 with a premium of 50,000 (by hand: 1,000,000 / 3,500 =
// 285.7142857142857 units, 50,000 / 285.7142857142857 = 175 a unit). The
// form showed 286 and a re-save stored 174.825 a unit; the re-save inserted
// the deal and side rows again and met their keys. A close-out of the whole
// notional now takes the whole quantity and premium, bought:
// 285.7142857142857 x (the option's price - 175), and leaves nothing.
TEST_P(EntryWindow, TheQuantityIsExactAndAReSaveUpdatesInPlace)
{
    OptionStructure leg;
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
    leg.SetPricingNo(QStringLiteral("T7"));
    leg.SetParam(QStringLiteral("定价编号"), QStringLiteral("T7"));
    leg.SetParam(QStringLiteral("期初价格"), QStringLiteral("3500"));
    leg.SetParam(QStringLiteral("行权价"), QStringLiteral("3500"));
    leg.SetParam(QStringLiteral("名义本金"), QStringLiteral("1000000"));
    leg.SetParam(QStringLiteral("权利金"), QStringLiteral("50000"));
    ASSERT_TRUE(leg.InsertDb());
    const QString where = QStringLiteral(" where TradeID='T7'");
    const auto figures = [&] {
        return db->Rows(QStringLiteral("select UndrlygAssetQty from transaction_info") + where) +
               db->Rows(QStringLiteral("select InitialValue, OptionValuePerShare from option_structure") + where) +
               db->Rows(QStringLiteral("select count(*) from transaction_asso_info") + where);
    };
    const QStringList expected = {QStringLiteral("285.7142857142857"), QStringLiteral("50000|175"),
                                  QStringLiteral("1")};

    LoadStored(QStringLiteral("T7"));
    EXPECT_EQ(window->lineEdit_quantity->text(), QStringLiteral("285.7142857142857"));
    window->comboBox_book->setCurrentText(QStringLiteral("8"));
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("T7期权结构已更新！"));
    }
    EXPECT_EQ(figures(), expected);

    LoadStored(QStringLiteral("T7"));
    window->lineEdit_confirmationId->setText(QStringLiteral("CONF-7"));
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("T7期权结构已更新！"));
    }
    EXPECT_EQ(figures(), expected);
    EXPECT_EQ(db->Rows(QStringLiteral("select ConfirmationID from transaction_asso_info") + where),
              QStringList{QStringLiteral("CONF-7")});

    CloseOutInput in;
    in.tradeId = QStringLiteral("T7");
    in.date = QStringLiteral("20240301");
    in.type = QStringLiteral("平仓");
    in.price = QStringLiteral("3500");
    in.volatility = QStringLiteral("0.25");
    in.amount = QStringLiteral("1000000");
    in.byQuantity = false;
    in.remainingQuantity = GetRemainingQuantity(in.tradeId);
    in.currentNotional = GetCurrentNotional(in.tradeId);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutBookedTrade(in));
    double price = 0;
    ASSERT_TRUE(PriceAtTermination(leg, 20240301, 3500, 0.25, price));
    const QStringList row = db->Rows(QStringLiteral("select TerminationQty, TerminationPL from termination_info") + where);
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].section(QLatin1Char('|'), 0, 0), QStringLiteral("285.7142857142857"));
    EXPECT_NEAR(row[0].section(QLatin1Char('|'), 1, 1).toDouble(), 1e6 / 3500 * price - 50000, 0.01);
    EXPECT_EQ(GetRemainingQuantity(in.tradeId), QStringLiteral("0"));
}

// 查询 alone fills the form 保存 reads: saving T1 right after it updates the
// trade as it stands (it answered "'标的合约'无后缀" for the form left empty).
TEST_P(EntryWindow, QueryThenSaveKeepsTheTrade)
{
    // Booked with its strike, as the booking now writes it.
    ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure set ExercisePrice = 10 where TradeID = 'T1'")));
    const QString where = QStringLiteral(" where TradeID='T1'");
    const auto stored = [&] {
        return db->Rows(QStringLiteral("select UndrlygAssetInitialPrice, ExercisePrice, InitialValue, "
                                       "OptionValuePerShare, Volatility from option_structure") + where) +
               db->Rows(QStringLiteral("select * from transaction_info") + where) +
               db->Rows(QStringLiteral("select ParamName, ParamValue from option_structure_tier") + where +
                        QStringLiteral(" order by ParamName"));
    };
    const QStringList before = stored();
    window->lineEdit_tradeId->setText(QStringLiteral("T1"));
    window->on_pushButton_query_clicked();
    EXPECT_EQ(window->lineEdit_underlying->text(), QStringLiteral("600000.SH"));
    EXPECT_EQ(window->comboBox_book->currentText(), QStringLiteral("8"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_confirm_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("T1期权结构已更新！"));
    EXPECT_EQ(stored(), before);
}

// T1 bought 1,000,000 at 10 (100,000 units, premium 50,000), 15,000 units
// closed at 10, then 105's 调整参数 to 12.5: 15,000 + 850,000 / 12.5 =
// 83,000 units booked, 68,000 left, 50,000 / 80,000 = 0.625 a unit. 查询 and
// 保存 with nothing typed keep them (the form showed 1,000,000 / 12.5 =
// 80,000 and the save left 65,000); the shown rest closed at 12.5 with σ 0.2
// books 68,000 x (Black-Scholes value - 0.625), Black-Scholes (S 12.5, K 10,
// r 3 %, q 0) computed here over the years the books count.
TEST_P(EntryWindow, QueryThenSaveAfterANewInitialPriceKeepsTheRest)
{
    SetClock clock(20240311, 10 * 3600 * 1000);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput part;
        part.tradeId = QStringLiteral("T1");
        part.date = QStringLiteral("20240301");
        part.type = QStringLiteral("平仓");
        part.price = QStringLiteral("10");
        part.volatility = QStringLiteral("0.2");
        part.amount = QStringLiteral("15000");
        part.remainingQuantity = GetRemainingQuantity(part.tradeId);
        part.currentNotional = GetCurrentNotional(part.tradeId);
        ASSERT_TRUE(CloseOutBookedTrade(part));
    }
    ASSERT_TRUE(StoreNewInitialPrice(QStringLiteral("T1"), 12.5, 0));
    const auto booked = [&] {
        return db->Rows(QStringLiteral("select UndrlygAssetQty from transaction_info where TradeID = 'T1'")) +
               db->Rows(QStringLiteral("select UndrlygAssetInitialPrice, InitialValue, OptionValuePerShare from "
                                       "option_structure where TradeID = 'T1'"));
    };
    const QStringList before = booked();
    ASSERT_EQ(before, (QStringList{"83000", "12.5|50000|0.625"}));

    LoadStored(QStringLiteral("T1"));
    EXPECT_EQ(window->lineEdit_quantity->text(), QStringLiteral("83000"));
    EXPECT_EQ(window->lineEdit_remainingQuantity->text(), QStringLiteral("68000"));
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("T1期权结构已更新！"));
    }
    EXPECT_EQ(booked(), before);
    EXPECT_EQ(GetRemainingQuantity(QStringLiteral("T1")), QStringLiteral("68000"));

    // The years the books count to the maturity that day.
    std::vector<Trade_OTC> trades;
    ASSERT_TRUE(LoadOTCTrades(1, trades, 20240311));
    const auto t1 = std::find_if(trades.begin(), trades.end(), [](const Trade_OTC& t) { return t.tradeNo == "T1"; });
    ASSERT_NE(t1, trades.end());
    PDE_Manager manager("entry", 20240311, 1);
    const TradeEval_OTC* record = manager.AddTrade(*t1);
    ASSERT_NE(record, nullptr);
    const pdetest::BlackScholes call{12.5, 10, 0.03, 0, 0.2, record->yearsLeft};
    const double expected = 68000 * (call.Call() - 0.625);

    window->dateEdit_termination->setDate(QDate(2024, 3, 11));
    window->lineEdit_closePrice->setText(QStringLiteral("12.5"));
    window->lineEdit_closeVolatility->setText(QStringLiteral("0.2"));
    window->lineEdit_closeQuantity->setText(window->lineEdit_remainingQuantity->text());
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_close_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("添加成功"));
    const QStringList closed = db->Rows(QStringLiteral(
        "select TerminationQty, TerminationPL, CurrentNotionalAmt from termination_info where TerminationDate = '20240311'"));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0].section(QLatin1Char('|'), 0, 0), QStringLiteral("68000"));
    EXPECT_NEAR(closed[0].section(QLatin1Char('|'), 1, 1).toDouble(), expected, 0.1)
        << "S 12.5 K 10 r 0.03 q 0 sigma 0.2 T " << record->yearsLeft << " row " << closed[0].toStdString();
    EXPECT_EQ(closed[0].section(QLatin1Char('|'), 2, 2).toDouble(), 0.0);
    EXPECT_EQ(GetRemainingQuantity(QStringLiteral("T1")), QStringLiteral("0"));
}

// 查询 of T1 (1,000,000 at 10, strike 10), then a new number, 名义本金
// 2,000,000, 权利金 100,000 and 成交数量 cleared: the new trade is stored
// whole, its parameter rows included, and the desk's load values it as the
// booking would (2,000,000 / 10 = 200,000 units, 100,000 / 200,000 = 0.5 a
// unit), on the side its book's type gives (复制: the desk's own).
TEST_P(EntryWindow, AQueriedTradeSavedUnderANewNumberIsValued)
{
    SetClock clock(20240311, 10 * 3600 * 1000);
    ASSERT_TRUE(db->Exec(QStringLiteral("update book set Status = '正常' where BookAccount = 9")));
    struct Case
    {
        const char* name;
        const char* number;
        const char* book;
        int mode;  // the load's side: 0 the desk's own, 1 the clients'; -1 none (no book)
        const char* operationType;
    };
    const Case cases[] = {
        {"client_book", "N1", "8", 1, "-"},
        {"copy_book", "N2", "9", 0, "SELF"},
        // No book is no desk's own, whatever type the books read have.
        {"no_book", "N3", "", -1, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QString::fromLatin1(c.number);
        if (c.mode < 0) {
            ASSERT_TRUE(db->Exec(QStringLiteral("update book set BookType = '复制'")));
        }
        LoadStored(QStringLiteral("T1"));
        window->lineEdit_tradeId->setText(number);
        window->comboBox_book->setCurrentText(QString::fromLatin1(c.book));
        window->lineEdit_notional->setText(QStringLiteral("2000000"));
        window->lineEdit_premium->setText(QStringLiteral("100000"));
        window->lineEdit_quantity->clear();
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("添加成功"));
        EXPECT_EQ(dialogs.Seen()[1].text, number + QStringLiteral("期权结构已更新！"));

        const QString where = QStringLiteral(" where TradeID='%1'").arg(number);
        EXPECT_EQ(db->Rows(QStringLiteral("select OperationType, BookID, UndrlygAssetQty, NotinalPrincipleAmt = "
                                          "2000000 from transaction_info") + where),
                  QStringList{QStringLiteral("%1|%2|200000|1").arg(QString::fromLatin1(c.operationType),
                                                                          QString::fromLatin1(c.book))});
        EXPECT_EQ(db->Rows(QStringLiteral("select UndrlygAssetInitialPrice, ExercisePrice, InitialValue, "
                                          "OptionValuePerShare from option_structure") + where),
                  QStringList{QStringLiteral("10|10|100000|0.5")});
        // T1's rows under the new number, with the form's notional.
        EXPECT_EQ(db->Rows(QStringLiteral("select ParamName, ParamValue from option_structure_tier") + where +
                           QStringLiteral(" and ParamName in ('定价编号', '名义本金', '期初价格', '行权价', '结构', "
                                          "'标的物', '到期日') order by ParamName")),
                  (QStringList{QStringLiteral("到期日|20240702"), QStringLiteral("名义本金|2000000"),
                               QStringLiteral("定价编号|") + number, QStringLiteral("期初价格|10"),
                               QStringLiteral("标的物|600000.SH"), QStringLiteral("结构|香草"),
                               QStringLiteral("行权价|10")}));

        if (c.mode < 0)
            continue;
        std::vector<Trade_OTC> trades;
        ASSERT_TRUE(LoadOTCTrades(c.mode, trades, 20240311));
        const auto saved = std::find_if(trades.begin(), trades.end(),
                                        [&](const Trade_OTC& t) { return t.tradeNo == number.toStdString(); });
        ASSERT_NE(saved, trades.end()) << "the load does not hold " << c.number;
        EXPECT_EQ(saved->book, QString::fromLatin1(c.book).toInt());
        EXPECT_EQ(saved->direction, 1);
        EXPECT_EQ(saved->notional, 2000000);
        EXPECT_EQ(saved->initialPrice, 10);
        EXPECT_EQ(saved->quantity, 200000);
        EXPECT_EQ(saved->endDate, 20240702);
    }
}

// 查询 of T1 (a client's, book 8, "-") and 保存 in another book: the stored
// trade takes the side of the book it is moved to, as a new one does (the
// copy book 9: the desk's own, SELF; back in 8: "-"), and the desk's load
// values it there. Saved in its own book, or with the book left blank (the
// row keeps its book), its type stays as stored, an old row's "0" too. A
// deal row the trade lacks is written with its book's type, never "0".
TEST_P(EntryWindow, AStoredTradeSavedInAnotherBookTakesThatBooksSide)
{
    SetClock clock(20240311, 10 * 3600 * 1000);
    ASSERT_TRUE(db->Exec(QStringLiteral("update book set Status = '正常' where BookAccount = 9")));
    const struct
    {
        const char* name;
        const char* before;  // a statement run before the query; empty none
        const char* book;    // chosen in the form; empty: the blank item
        const char* stored;  // BookID|OperationType after the save
        int mode;            // the load's side: 0 the desk's own, 1 the clients'
    } cases[] = {
        {"to_the_copy_book", "", "9", "9|SELF", 0},
        {"book_left_blank", "", "", "9|SELF", 0},
        {"back_to_the_client_book", "", "8", "8|-", 1},
        {"kept_in_its_book", "update transaction_info set OperationType = '0' where TradeID = 'T1'", "8", "8|0", -1},
        {"deal_row_missing", "delete from transaction_info where TradeID = 'T1'", "9", "9|SELF", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.before) {
            ASSERT_TRUE(db->Exec(QString::fromLatin1(c.before)));
        }
        LoadStored(QStringLiteral("T1"));
        window->comboBox_book->setCurrentIndex(window->comboBox_book->findText(QString::fromLatin1(c.book)));
        ASSERT_EQ(window->comboBox_book->currentText(), QString::fromLatin1(c.book));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("T1期权结构已更新！"));
        EXPECT_EQ(db->Rows(QStringLiteral("select BookID, OperationType from transaction_info where TradeID = 'T1'")),
                  QStringList{QString::fromLatin1(c.stored)});
        if (c.mode < 0)
            continue;
        std::vector<Trade_OTC> trades;
        ASSERT_TRUE(LoadOTCTrades(c.mode, trades, 20240311));
        EXPECT_TRUE(std::any_of(trades.begin(), trades.end(), [](const Trade_OTC& t) { return t.tradeNo == "T1"; }))
            << "the load of its side does not hold T1";
    }
}

// A trade booked from 组合定价 stores no 销售 and a rate of 0, which the form
// shows as 销售1 (its first) and 1: 保存 with those left alone keeps them as
// stored (it wrote its defaults over them); typed ones are stored.
TEST_P(EntryWindow, SavingABookedTradeKeepsTheSalesAndRateTheFormCouldNotShow)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("update transaction_asso_info set Sales = '', ExchangeRate = 0 where "
                                        "TradeID = 'T1'")));
    const auto side = [&] {
        return db->Rows(QStringLiteral("select Sales, ExchangeRate from transaction_asso_info where TradeID = 'T1'"));
    };
    const QStringList before = side();
    const struct
    {
        const char* name;
        const char* sales;  // typed; empty: left as shown
        const char* rate;
        const char* stored;
    } cases[] = {
        {"left_alone", "", "", nullptr},
        {"typed", "销售3", "7.1", "销售3|7.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->lineEdit_tradeId->setText(QStringLiteral("T1"));
        window->on_pushButton_query_clicked();
        EXPECT_EQ(window->comboBox_sales->currentText(), QStringLiteral("销售1"));
        EXPECT_EQ(window->lineEdit_exchangeRate->text(), QStringLiteral("1"));
        if (*c.sales)
            window->comboBox_sales->setCurrentText(QString::fromUtf8(c.sales));
        if (*c.rate)
            window->lineEdit_exchangeRate->setText(QString::fromUtf8(c.rate));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("T1期权结构已更新！"));
        const QStringList now = side();
        ASSERT_EQ(now.size(), 1);
        if (c.stored)
            EXPECT_EQ(now[0].section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') +
                          QString::number(now[0].section(QLatin1Char('|'), 1, 1).toDouble()),
                      QString::fromUtf8(c.stored));
        else
            EXPECT_EQ(now, before);
    }
}

// T1 stored as a 百分比 leg: strike 100 (% of the initial price 10) and
// premium 5 (% of the notional 1,000,000 = 50,000, the stored amount). 查询
// shows the strike as the price 10 and 保存 with nothing changed keeps both
// rows (it showed 100 and wrote 100 / 10 x 100 = 1000, and the premium as the
// amount 50000.00); a typed premium of 60,000 is stored as 6 (%).
TEST_P(EntryWindow, AStoredPercentLegKeepsItsStrikeAndPremiumThroughQueryAndSave)
{
    for (const QString& sql :
         {QStringLiteral("insert into option_structure_tier values ('T1', '价格模式', '百分比')"),
          QStringLiteral("insert into option_structure_tier values ('T1', '权利金', '5')"),
          QStringLiteral("update option_structure_tier set ParamValue = '100' where TradeID = 'T1' and "
                         "ParamName = '行权价'"),
          QStringLiteral("update option_structure set ExercisePrice = 10 where TradeID = 'T1'")})
        ASSERT_TRUE(db->Exec(sql)) << sql.toStdString();
    const auto terms = [&] {
        return db->Rows(QStringLiteral("select ParamName, ParamValue from option_structure_tier where TradeID = 'T1' "
                                       "and ParamName in ('行权价', '权利金', '价格模式') order by ParamName")) +
               db->Rows(QStringLiteral("select ExercisePrice, InitialValue from option_structure where TradeID = 'T1'"));
    };
    const QStringList before = terms();
    const struct
    {
        const char* typedPremium;  // nullptr: left as shown
        const char* storedPercent;
    } cases[] = {{nullptr, "5"}, {"60000", "6"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedPercent);
        window->lineEdit_tradeId->setText(QStringLiteral("T1"));
        window->on_pushButton_query_clicked();
        EXPECT_EQ(window->lineEdit_strike->text(), QStringLiteral("10"));
        EXPECT_EQ(window->lineEdit_premium->text(), QStringLiteral("50000"));
        if (c.typedPremium)
            window->lineEdit_premium->setText(QString::fromLatin1(c.typedPremium));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_confirm_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("T1期权结构已更新！"));
        if (!c.typedPremium) {
            EXPECT_EQ(terms(), before);
            continue;
        }
        OptionStructure leg;
        ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
        EXPECT_EQ(leg.GetParam(QStringLiteral("行权价")), QStringLiteral("100"));
        EXPECT_EQ(leg.GetParam(QStringLiteral("权利金")), QString::fromLatin1(c.storedPercent));
        EXPECT_DOUBLE_EQ(LegPremiumAmount(leg), 60000.0);
    }
}

// T1 bought, edited to 卖 with a later expiry and a notional of 800,000: the
// deal row 105 reads the side from, the structure row and the parameter rows
// 组合定价 loads the leg from all say so (only the deal row did). The update
// is one transaction: failed at any of its statements it leaves every row as
// it was, and run whole it writes them all.
TEST_P(EntryWindow, AnEditReachesEveryRowTheWindowsRead)
{
    const QString where = QStringLiteral(" where TradeID='T1'");
    const auto stored = [&] {
        return db->Rows(QStringLiteral("select Direction, ExpirationDate, NotinalPrincipleAmt from transaction_info") +
                        where) +
               db->Rows(QStringLiteral("select OptionDirection from option_structure") + where) +
               db->Rows(QStringLiteral("select ParamName, ParamValue from option_structure_tier") + where +
                        QStringLiteral(" order by ParamName"));
    };
    const auto edit = [&] {
        LoadStored(QStringLiteral("T1"));
        window->comboBox_direction->setCurrentText(QStringLiteral("卖"));
        window->dateEdit_expiry->setDate(QDate(2024, 8, 2));
        window->lineEdit_notional->setText(QStringLiteral("800000"));
        window->lineEdit_quantity->setText(QStringLiteral("80000"));
    };
    const QStringList before = stored();
    int statements = 0;
    {
        edit();
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        TestDb::FailingStatement counter;
        window->on_pushButton_confirm_clicked();
        statements = counter.Count();
        EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("T1期权结构已更新！"));
    }
    const QStringList after = stored();
    ASSERT_NE(after, before);
    OptionStructure leg;
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
    EXPECT_EQ(leg.GetParam(QStringLiteral("交易")), QStringLiteral("卖"));
    EXPECT_EQ(leg.GetParam(QStringLiteral("到期日")), QStringLiteral("20240802"));
    EXPECT_EQ(leg.GetParam(QStringLiteral("名义本金")), QStringLiteral("800000"));
    EXPECT_EQ(db->Rows(QStringLiteral("select Direction from transaction_info") + where), QStringList{"卖"});
    EXPECT_EQ(db->Rows(QStringLiteral("select OptionDirection from option_structure") + where), QStringList{"卖"});

    // Back to the booked trade, then each statement of the save fails in turn.
    const auto restore = [&] {
        for (const QString& sql :
             {QStringLiteral("update transaction_info set Direction = '买', ExpirationDate = '20240702', "
                             "NotinalPrincipleAmt = 1000000 where TradeID = 'T1'"),
              QStringLiteral("update option_structure set OptionDirection = '' where TradeID = 'T1'"),
              QStringLiteral("update option_structure_tier set ParamValue = '买' where TradeID = 'T1' and "
                             "ParamName = '交易'"),
              QStringLiteral("update option_structure_tier set ParamValue = '20240702' where TradeID = 'T1' and "
                             "ParamName = '到期日'"),
              QStringLiteral("update option_structure_tier set ParamValue = '1000000' where TradeID = 'T1' and "
                             "ParamName = '名义本金'")})
            ASSERT_TRUE(db->Exec(sql)) << sql.toStdString();
    };
    ASSERT_GT(statements, 8);
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE(n);
        restore();
        const QStringList booked = stored();
        edit();
        ScriptedDialogs dialogs;
        for (int i = 0; i < 4; ++i)
            dialogs.Button(QMessageBox::Ok);
        {
            TestDb::FailingStatement fault(n);
            window->on_pushButton_confirm_clicked();
        }
        const QStringList now = stored();
        if (now != booked) {
            // Only a save that said it was done may have written, and then all of it.
            EXPECT_EQ(now, after);
            ASSERT_FALSE(dialogs.Seen().empty());
            EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("T1期权结构已更新！"));
        }
    }
}

// Without a trade number ">>" would read the first rows of every trade, and
// saving or closing out would write rows without a number.
TEST_P(EntryWindow, AnEmptyTradeNumberIsRefused)
{
    OptionStructure leg;
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
    window->LoadProduct(leg);
    window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
    window->lineEdit_initialPrice->setText(QStringLiteral("10"));
    window->lineEdit_closePrice->setText(QStringLiteral("11"));
    window->lineEdit_closeVolatility->setText(QStringLiteral("0.3"));
    window->lineEdit_closeQuantity->setText(QStringLiteral("100"));
    window->lineEdit_confirmationId->setText(QStringLiteral("kept"));
    const QString counts = QStringLiteral(
        "select (select count(*) from transaction_info), (select count(*) from transaction_asso_info), "
        "(select count(*) from option_structure), (select count(*) from termination_info), "
        "(select count(*) from log_otc_revision)");
    const QStringList before = db->Rows(counts);
    // Plain calls, not member-function pointers: g++'s undefined-behaviour
    // checks take a call through "->*" for an access to a wrong object.
    const struct
    {
        const char* name;
        std::function<void(Window*)> slot;
    } actions[] = {
        {"param", [](Window* w) { w->on_pushButton_param_clicked(); }},
        {"save", [](Window* w) { w->on_pushButton_confirm_clicked(); }},
        {"close", [](Window* w) { w->on_pushButton_close_clicked(); }},
    };
    for (const QString& number : {QString(), QStringLiteral("  ")}) {
        for (const auto& action : actions) {
            window->lineEdit_tradeId->setText(number);
            ScriptedDialogs dialogs;
            dialogs.Button(QMessageBox::Ok);
            action.slot(window);
            ASSERT_EQ(dialogs.Seen().size(), 1u) << action.name;
            EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("警告")) << action.name;
            EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("请填写'交易编号'")) << action.name;
        }
    }
    EXPECT_EQ(db->Rows(counts), before);
    // ">>" took nothing into the form.
    EXPECT_TRUE(window->lineEdit_structure->text().isEmpty());
    EXPECT_EQ(window->lineEdit_confirmationId->text(), "kept");
    EXPECT_TRUE(window->comboBox_counterparty->currentText().isEmpty());
}

TEST_P(EntryWindow, RefreshShowsTheUnderlyingsLastPrice)
{
    TickStore ticks;
    Tick tick;
    tick.Instrument = 180000000000600000LL;
    tick.Last = 10.37;
    ticks.Update(tick);
    TickStore::SetInstance(&ticks);
    window->lineEdit_lastPrice->setText(QStringLiteral("old"));
    window->lineEdit_underlying->setText(QStringLiteral("600001.SH"));  // no such instrument
    QTimerEvent other(window->RefreshTimerId() + 1000);
    QCoreApplication::sendEvent(window, &other);
    QTimerEvent own(window->RefreshTimerId());
    QCoreApplication::sendEvent(window, &own);
    EXPECT_EQ(window->lineEdit_lastPrice->text(), "old");
    window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
    QCoreApplication::sendEvent(window, &own);
    TickStore::SetInstance(nullptr);
    EXPECT_TRUE(window->lineEdit_lastPrice->text().startsWith(QStringLiteral("10.37")))
        << window->lineEdit_lastPrice->text().toStdString();
}

// The refresh runs while the window is shown: closing stops it, showing it
// again refreshes at once and restarts it.
TEST_P(EntryWindow, TheRefreshStopsWhileTheWindowIsHidden)
{
    TickStore ticks;
    Tick tick;
    tick.Instrument = 180000000000600000LL;
    tick.Last = 10.37;
    ticks.Update(tick);
    TickStore::SetInstance(&ticks);
    window->lineEdit_underlying->setText(QStringLiteral("600000.SH"));
    window->show();
    EXPECT_NE(window->RefreshTimerId(), -1);
    window->close();
    EXPECT_EQ(window->RefreshTimerId(), -1);
    window->lineEdit_lastPrice->setText(QStringLiteral("old"));
    window->show();
    EXPECT_NE(window->RefreshTimerId(), -1);
    EXPECT_TRUE(window->lineEdit_lastPrice->text().startsWith(QStringLiteral("10.37")))
        << window->lineEdit_lastPrice->text().toStdString();
    window->close();
    TickStore::SetInstance(nullptr);
}

// A typed premium of 60,000 on 1,000,000 goes to the leg's 权利金 row in its
// units: 60000 in a price leg, 6 (%) in a 百分比 leg. A leg that could not be
// read has no known units: its row is left (it was written as the amount
// 60000, which a 百分比 leg reads as 60,000 % of the notional).
// The terms in the leg's units, on 1,000,000 booked at 10 (strike row 100 in
// a 百分比 leg, 10 in a price leg): a premium of 60,000 is 6 (%) or 60000; a
// new initial price of 12.5 keeps a 百分比 strike's percent (its price 12.5)
// and a price strike's price; a strike typed as 11 is 88 (%) of 12.5.
TEST(TradeTermsCount, TermsGoInTheLegsUnits)
{
    StoredTerms price;
    price.notional = 1000000;
    price.premium = 50000;
    price.strikeParam = 10;
    StoredTerms percent = price;
    percent.percentLeg = true;
    percent.strikeParam = 100;
    StoredTerms noStrike = price;
    noStrike.strikeParam = TradeTerms::kKeep;
    const struct
    {
        const char* name;
        const StoredTerms* stored;
        double premium;
        double strike;
        const char* premiumParam;
        const char* strikeParam;
        double strikePrice;  // NaN: no strike
        std::optional<bool> percentLeg = std::nullopt;  // a 价格模式 given
    } cases[] = {
        {"price leg premium", &price, 60000, TradeTerms::kKeep, "60000", "", 10},
        {"percent leg premium", &percent, 60000, TradeTerms::kKeep, "6", "", 12.5},
        {"percent leg strike typed", &percent, TradeTerms::kKeep, 11, "", "88", 11},
        {"price leg strike typed", &price, TradeTerms::kKeep, 11, "", "11", 11},
        // A switch with nothing typed converts what is stored: strike 10 is
        // 80 % of 12.5, premium 50,000 is 5 % of 1,000,000; 100 % is 12.5.
        {"switched to percent", &price, TradeTerms::kKeep, TradeTerms::kKeep, "5", "80", 10, true},
        {"switched to price", &percent, TradeTerms::kKeep, TradeTerms::kKeep, "50000", "12.5", 12.5, false},
        {"no strike row", &noStrike, TradeTerms::kKeep, TradeTerms::kKeep, "", "", TradeTerms::kKeep},
        {"no strike row switched", &noStrike, TradeTerms::kKeep, TradeTerms::kKeep, "5", "", TradeTerms::kKeep,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TradeTerms terms;
        terms.initialPrice = 12.5;
        terms.premium = c.premium;
        terms.strike = c.strike;
        terms.percentLeg = c.percentLeg;
        const TermsFigures figures = CountTradeTerms(terms, *c.stored);
        EXPECT_TRUE(figures.refusal.isEmpty()) << figures.refusal.toStdString();
        EXPECT_EQ(figures.premiumParam, QString::fromLatin1(c.premiumParam));
        EXPECT_EQ(figures.strikeParam, QString::fromLatin1(c.strikeParam));
        if (std::isnan(c.strikePrice))
            EXPECT_TRUE(std::isnan(figures.strikePrice)) << figures.strikePrice;
        else
            EXPECT_DOUBLE_EQ(figures.strikePrice, c.strikePrice);
        // 1,000,000 / 12.5 = 80,000 units, no close-outs.
        EXPECT_DOUBLE_EQ(figures.quantity, 80000);
    }
}

VELK_PRODUCT_BACKENDS(EntryWindow);

} // namespace
