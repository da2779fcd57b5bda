// The response windows offscreen, opened through the registry and the main
// window's hook, on a scratch SQLite database with the response fixtures.

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/OptionStructure.h"
#include "pricing_ui/PricingHooks.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "quotes/PanelInputResponse.h"
#include "quotes/PanelQuoteResponse.h"
#include "quotes/PanelResponseCompare.h"
#include "quotes/PanelSnowballCompare.h"
#include "quotes/QuotePanels.h"
#include "quotes/SnowballQuotes.h"
#include "stores/Calendar.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"
#include "support/CutProxy.h"
#include "support/FailingReads.h"
#include "support/LayoutFit.h"
#include "support/OtherDesk.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"
#include "tests/pricing/LegTestSupport.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TradingdayPlot.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <qwt_plot_curve.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using TestDb::Backend;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

QStringList Column(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << Cell(table, r, column);
    return texts;
}

// A picture of a filled window for looking at it by eye: written only when
// VELK_SHOT_DIR names a directory (run under a virtual X server).
void SaveShot(QWidget* widget, const char* name)
{
    const QByteArray dir = qgetenv("VELK_SHOT_DIR");
    if (dir.isEmpty() || !widget)
        return;
    widget->show();
    QCoreApplication::processEvents();
    widget->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + ".png"));
}

Dialogs::Answer Ok()
{
    Dialogs::Answer answer;
    answer.button = QMessageBox::Ok;
    return answer;
}

template <class Window>
Window* TopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget))
            return window;
    return nullptr;
}

class ResponseWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SecuInfo pufa{};
        pufa.Id = 180000000000600000LL;
        std::strcpy(pufa.Code, "600000");
        std::strcpy(pufa.Name, "\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0");  // 浦发银行 in GBK
        pufa.SecurityClass = 8;
        pufa.Market = 1;
        secu.AddSecuInfo(pufa);
        SecuInfo csi500{};
        csi500.Id = 100000000000000905LL;
        std::strcpy(csi500.Code, "000905");
        std::strcpy(csi500.Name, "\xd6\xd0\xd6\xa4" "500");  // 中证500 in GBK
        csi500.SecurityClass = 0;
        csi500.Market = 1;
        secu.AddSecuInfo(csi500);
        InstallSecuInfoManager(&secu);
        SetToday(20250110);
        db = std::make_unique<legtest::LegDatabase>(Backend::SQLite, QStringList{legtest::DemoCatalogue(), "response_desk.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        dictionary = std::make_unique<legtest::LoadedDictionary>();
        // Deals of a year from their start reach into 2026.
        calendar = std::make_unique<legtest::WeekdayCalendar>(20291231, std::initializer_list<int>{});
        ASSERT_TRUE(calendar->ok());
        RegisterQuotePanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        SetSnowballCompareFactory(nullptr);
        calendar.reset();
        dictionary.reset();
        db.reset();
        SetToday(0);
        InstallSecuInfoManager(nullptr);
    }

    SecuInfoManager secu;
    std::unique_ptr<legtest::LegDatabase> db;
    std::unique_ptr<legtest::LoadedDictionary> dictionary;
    std::unique_ptr<legtest::WeekdayCalendar> calendar;
};

TEST_F(ResponseWindows, QuoteResponsePanelListsEntersAndBooks)
{
    auto* panel = qobject_cast<PanelQuoteResponse*>(GetPanel(85));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), U("询价与回应管理"));
    EXPECT_EQ(panel->StartDateEdit()->date(), QDate(2025, 1, 3));
    // The last seven days, newest first, with the newest one's responses.
    EXPECT_EQ(Column(panel->InquiryList(), 0), (QStringList{"P202501080001", "P202501060001"}));
    EXPECT_EQ(Cell(panel->InquiryList(), 1, 4), "1,000,000");
    EXPECT_EQ(Column(panel->ResponseList(), 1), (QStringList{"3", "4"}));
    EXPECT_EQ(panel->BookCombo()->count(), 1);  // the trading book only
    EXPECT_FALSE(panel->SplitButton()->isEnabled());

    panel->on_inquiry_cell_double_clicked(1, 3);
    EXPECT_EQ(Column(panel->ResponseList(), 2), (QStringList{U("券商A"), U("券商B")}));
    EXPECT_EQ(Cell(panel->ResponseList(), 0, 7), "2,000,000");
    EXPECT_EQ(ColumnsCutShort(panel->ResponseList()), QStringList());

    // Enter 券商B's answer in the dialog, as the desk would type it.
    ScriptedDialogs dialogs;
    dialogs.Then([](const Dialogs::Request& request) {
        auto* dialog = qobject_cast<PanelInputResponse*>(request.dialog);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return Dialogs::Answer();
        EXPECT_EQ(dialog->InquiryNoEdit()->text(), "P202501060001");
        EXPECT_EQ(dialog->CounterpartyEdit()->text(), U("券商B"));
        EXPECT_EQ(dialog->ParamTable()->rowCount(), 2);
        dialog->QuoteEdit()->setText("48000");
        dialog->SizeEdit()->setText("1500000");
        SaveShot(dialog, "22-input-response");
        dialog->StoreButton()->click();
        Dialogs::Answer answer;
        answer.result = dialog->result();
        return answer;
    });
    dialogs.Answer(Ok());  // 已输入询价回应
    panel->ResponseList()->setCurrentCell(1, 0);
    panel->on_pushButton_input_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, U("已输入询价回应"));
    EXPECT_EQ(Cell(panel->ResponseList(), 1, 4), U("已报价"));
    EXPECT_EQ(Cell(panel->ResponseList(), 1, 6), "48000");
    EXPECT_EQ(panel->TotalNotionalEdit()->text(), "1500000");
    EXPECT_EQ(panel->CounterpartyEdit()->text(), U("券商B"));

    // Booking 券商A's quote after looking at 券商B's: the fields follow the booked one.
    panel->ResponseList()->clearSelection();
    panel->ResponseList()->selectRow(0);
    panel->BookCombo()->setEditText("8");
    panel->InitialPriceEdit()->setText("10");
    dialogs.Text("T2025011000009").Answer(Ok());
    panel->on_pushButton_deal_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[2].title, U("请输入："));
    EXPECT_EQ(dialogs.Seen()[2].text, U("调整成交编号:"));
    EXPECT_TRUE(dialogs.Seen()[2].defaultText.startsWith("T")) << dialogs.Seen()[2].defaultText.toStdString();
    EXPECT_EQ(dialogs.Seen()[3].text, U("已成功簿记T2025011000009"));
    EXPECT_EQ(db->Rows("select TradeID, BookID, CounterpartyID, NotinalPrincipleAmt=2000000 from transaction_info"),
              QStringList{U("T2025011000009|8|CP01|1")});
    EXPECT_EQ(dialogs.Pending(), 0);
    SaveShot(panel, "22-85");
}

// A deal starts at its product's initial price (a percent leg on a 6.66 stock
// books 6.66 and its strike there, not 100), else at the underlying's last
// price; without either the field stays empty and the deal is refused. A
// price typed for the response is booked.
TEST_F(ResponseWindows, ADealStartsAtItsProductsPrice)
{
    const char* const rows[] = {
        "insert into inquiry values ('P202501090001', 'P202501090001', '600000.SH', '浦发银行', '香草', '1Y', "
        "'1000000', '', '买', '张三', '20250109 10:00:00')",
        "insert into option_structure_tier values ('P202501090001', '结构', '香草')",
        "insert into option_structure_tier values ('P202501090001', '交易', '卖')",
        "insert into option_structure_tier values ('P202501090001', '标的物', '600000.SH')",
        "insert into option_structure_tier values ('P202501090001', '期初价格', '6.66')",
        "insert into option_structure_tier values ('P202501090001', '起始日', '20250109')",
        "insert into option_structure_tier values ('P202501090001', '到期日', '20260109')",
        "insert into option_structure_tier values ('P202501090001', '价格模式', '百分比')",
        "insert into option_structure_tier values ('P202501090001', '行权价', '100')",
        "insert into option_structure_tier values ('P202501090001', '方向', '看涨')",
        "insert into option_structure_tier values ('P202501090001', '行权方式', '欧式')",
        "insert into option_structure_tier values ('P202501090001', '波动率', '0.25')",
        "insert into option_structure_tier values ('P202501090001', '分红率', '0')",
        "insert into option_structure_tier values ('P202501090001', '无风险利率', '0.03')",
        "insert into response values (null, 'P202501090001', '券商A', '20250109 11:00:00', '已报价', "
        "'{\"名义本金\": \"822216.96\", \"权利金\": \"2\", \"报价字段\": \"权利金\"}', '2', 822216.96)",
        // Products never stored: the response's own terms name the underlying only.
        "insert into inquiry values ('P202501090002', '', '600000.SH', '浦发银行', '香草', '1Y', "
        "'1000000', '', '买', '张三', '20250109 12:00:00')",
        "insert into response values (null, 'P202501090002', '券商A', '20250109 13:00:00', '已报价', "
        "'{\"标的物\": \"600000.SH\", \"权利金\": \"50000\"}', '50000', 1000000)",
        "insert into inquiry values ('P202501090003', '', '000905.SH', '中证500', '香草', '1Y', "
        "'1000000', '', '买', '张三', '20250109 14:00:00')",
        "insert into response values (null, 'P202501090003', '券商A', '20250109 15:00:00', '已报价', "
        "'{\"标的物\": \"000905.SH\", \"权利金\": \"50000\"}', '50000', 1000000)",
    };
    for (const char* row : rows)
        ASSERT_TRUE(db->Exec(QString::fromUtf8(row))) << row;
    const INSTRUMENT pufa = 180000000000600000LL;
    TickStore ticks;
    ticks.Init({pufa});
    Tick tick = *ticks.Find(pufa);
    tick.Last = 6.63;
    ticks.Update(tick);
    struct Restore
    {
        TickStore* before = TickStore::Instance();
        ~Restore() { TickStore::SetInstance(before); }
    } restore;
    TickStore::SetInstance(&ticks);

    auto* panel = qobject_cast<PanelQuoteResponse*>(GetPanel(85));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->InitialPriceEdit()->text(), "") << "no response looked at yet";
    const auto select = [panel](const char* inquiry) {
        const int row = Column(panel->InquiryList(), 0).indexOf(QString::fromLatin1(inquiry));
        EXPECT_GE(row, 0) << inquiry;
        panel->on_inquiry_cell_double_clicked(row, 0);
        panel->ResponseList()->clearSelection();
        panel->ResponseList()->selectRow(0);
    };
    const struct
    {
        const char* inquiry;
        const char* price;
    } cases[] = {
        {"P202501090001", "6.66"},  // the product's
        {"P202501090002", "6.63"},  // the underlying's last
        {"P202501090003", ""},      // neither
    };
    for (const auto& c : cases) {
        select(c.inquiry);
        EXPECT_EQ(panel->InitialPriceEdit()->text(), QString::fromLatin1(c.price)) << c.inquiry;
    }
    {
        // A product whose rows cannot be read proposes nothing, not the
        // underlying's last price.
        TestDb::FailingReads failing({"option_structure_tier where TradeID"});
        select("P202501090001");
        EXPECT_GT(failing.Failed(), 0);
        EXPECT_EQ(panel->InitialPriceEdit()->text(), "");
    }
    select("P202501090001");
    EXPECT_EQ(panel->InitialPriceEdit()->text(), "6.66") << "proposed again once read";
    {
        // A price typed where nothing could be proposed is the desk's: kept.
        TestDb::FailingReads failing({"option_structure_tier where TradeID"});
        select("P202501090002");
        select("P202501090001");
        EXPECT_EQ(panel->InitialPriceEdit()->text(), "");
    }
    panel->InitialPriceEdit()->setText("6.5");
    select("P202501090001");
    EXPECT_EQ(panel->InitialPriceEdit()->text(), "6.5");
    select("P202501090003");

    // Without a price the deal is refused before a number is asked for, in
    // one box naming the field, and nothing is stored.
    panel->BookCombo()->setEditText("8");
    ScriptedDialogs dialogs;
    dialogs.Answer(Ok());
    panel->on_pushButton_deal_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("成交簿记失败，无效的'初始价格'"));
    EXPECT_EQ(db->Rows("select count(*) from transaction_info"), QStringList{"0"});

    // The 6.66 stock's deal books 6.66; a price typed for the response is kept.
    select("P202501090001");
    panel->on_response_cell_double_clicked(0, 0);
    EXPECT_EQ(panel->InitialPriceEdit()->text(), "6.66");
    dialogs.Text("T2025011000012").Answer(Ok());
    panel->on_pushButton_deal_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, U("已成功簿记T2025011000012"));
    select("P202501090001");
    panel->InitialPriceEdit()->setText("6.7");
    dialogs.Text("T2025011000013").Answer(Ok());
    panel->on_pushButton_deal_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, U("已成功簿记T2025011000013"));
    EXPECT_EQ(db->Rows("select TradeID, UndrlygAssetInitialPrice = 6.66, UndrlygAssetInitialPrice = 6.7 "
                       "from option_structure order by TradeID"),
              (QStringList{"T2025011000012|1|0", "T2025011000013|0|1"}));
    EXPECT_EQ(db->Rows("select TradeID, ParamValue from option_structure_tier where ParamName = '行权价' "
                       "and TradeID like 'T%' order by TradeID"),
              (QStringList{"T2025011000012|6.66", "T2025011000013|6.7"}));
    EXPECT_EQ(dialogs.Pending(), 0);
}

TEST_F(ResponseWindows, QuoteResponseRefusals)
{
    auto* panel = qobject_cast<PanelQuoteResponse*>(GetPanel(85));
    ASSERT_NE(panel, nullptr);
    panel->on_inquiry_cell_double_clicked(1, 0);
    ScriptedDialogs dialogs;
    const auto texts = [&dialogs](size_t from) {
        QStringList seen;
        for (size_t i = from; i < dialogs.Seen().size(); ++i)
            seen << dialogs.Seen()[i].text;
        return seen;
    };

    // No current response for the entry.
    panel->ResponseList()->setCurrentCell(-1, -1);
    dialogs.Answer(Ok());
    panel->on_pushButton_input_clicked();
    EXPECT_EQ(texts(0), QStringList{U("请选择要填写的回应")});

    const struct
    {
        const char* name;
        std::vector<int> rows;
        const char* book;
        QStringList boxes;
    } cases[] = {
        {"none selected", {}, "8", {U("请选择1家成交")}},
        {"two selected", {0, 1}, "8", {U("请选择1家成交")}},
        {"awaited", {1}, "8", {U("请先输入'券商B'的回应")}},
        {"book is no number", {0}, "abc", {U("请输入正确的簿记账户")}},
    };
    // A refused deal asks for no number (none is handed out for it) and its
    // box, naming what is wrong, is the last word.
    for (const auto& c : cases) {
        panel->ResponseList()->clearSelection();
        for (int row : c.rows)
            panel->ResponseList()->selectionModel()->select(
                panel->ResponseList()->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        panel->BookCombo()->setEditText(U(c.book));
        const size_t before = dialogs.Seen().size();
        dialogs.Answer(Ok());
        panel->on_pushButton_deal_clicked();
        EXPECT_EQ(texts(before), c.boxes) << c.name;
        EXPECT_EQ(dialogs.Pending(), 0) << c.name;
    }
    // A cancelled number books nothing.
    panel->ResponseList()->clearSelection();
    panel->ResponseList()->selectRow(0);
    panel->BookCombo()->setEditText("8");
    panel->InitialPriceEdit()->setText("10");
    const size_t before = dialogs.Seen().size();
    dialogs.Text("", false).Answer(Ok());
    panel->on_pushButton_deal_clicked();
    EXPECT_EQ(texts(before + 1), QStringList{U("未输入有效的成交编号!")});
    EXPECT_EQ(db->Rows("select count(*) from transaction_info"), QStringList{"0"});
    EXPECT_EQ(dialogs.Pending(), 0);
}

// A deal whose booking commit loses its reply: the window says the outcome is
// unknown instead of "未能成功簿记这笔成交", which would invite booking it
// again; the server, which had committed, holds the deal once.
TEST_F(ResponseWindows, ABookingOfUnknownOutcomeIsToldAsUnknown)
{
    VELK_NEED_BACKEND(Backend::MariaDB);
    db.reset();
    db = std::make_unique<legtest::LegDatabase>(Backend::MariaDB,
                                                QStringList{legtest::DemoCatalogue(), "response_desk.sql"});
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    QString error;
    ASSERT_TRUE(TestDb::ConnectThrough(db->manager(), proxy.port(), &error)) << error.toStdString();
    auto* panel = qobject_cast<PanelQuoteResponse*>(GetPanel(85));
    ASSERT_NE(panel, nullptr);
    panel->on_inquiry_cell_double_clicked(1, 3);
    panel->ResponseList()->clearSelection();
    panel->ResponseList()->selectRow(0);
    panel->BookCombo()->setEditText("8");
    panel->InitialPriceEdit()->setText("10");

    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    ScriptedDialogs dialogs;
    dialogs.Text("T2025011000008").Answer(Ok());
    panel->on_pushButton_deal_clicked();
    EXPECT_TRUE(proxy.CutDone());
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[1].title, U("结果未知"));
    EXPECT_EQ(dialogs.Seen()[1].text, OutcomeUnknownText() + U("\nT2025011000008"));
    ASSERT_TRUE(db->manager().Reopen());
    EXPECT_EQ(db->Rows("select TradeID, BookID from transaction_info"), QStringList{U("T2025011000008|8")});
}

// Another desk books the deal number handed out here before this deal is
// booked: the deal takes the next number and says so, where the booking
// once failed; both deals are stored. A typed number is refused when taken.
TEST_F(ResponseWindows, AHandedNumberAnotherDeskBookedGivesWayToTheNext)
{
    auto* panel = qobject_cast<PanelQuoteResponse*>(GetPanel(85));
    ASSERT_NE(panel, nullptr);
    panel->on_inquiry_cell_double_clicked(1, 3);
    panel->ResponseList()->clearSelection();
    panel->ResponseList()->selectRow(0);
    panel->BookCombo()->setEditText("8");
    panel->InitialPriceEdit()->setText("10");
    TestDb::OtherDesk other;
    ASSERT_TRUE(other.ok());

    QString handed;
    ScriptedDialogs dialogs;
    dialogs.Then([&](const Dialogs::Request& request) {
        handed = request.defaultText;
        EXPECT_TRUE(other.Book(handed));
        Dialogs::Answer answer;
        answer.ok = true;
        answer.text = handed;
        return answer;
    });
    dialogs.Answer(Ok()).Answer(Ok());
    panel->on_pushButton_deal_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    const QStringList deals = db->Rows("select TradeID, BookID from transaction_info");
    ASSERT_EQ(deals.size(), 2) << deals.join(' ').toStdString();
    EXPECT_EQ(deals[0], handed + "|");
    const QString booked = deals[1].section('|', 0, 0);
    EXPECT_EQ(deals[1], booked + "|8");
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[1].text, U("成交编号%1已被占用，已簿记为%2").arg(handed, booked));
    EXPECT_EQ(dialogs.Seen()[2].text, U("已成功簿记") + booked);

    ASSERT_TRUE(other.Book("T2025011000007"));
    dialogs.Text("T2025011000007").Answer(Ok()).Answer(Ok());
    panel->on_pushButton_deal_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 6u);
    EXPECT_EQ(dialogs.Seen()[4].text, U("插入失败，已存在重复的记录：T2025011000007"));
    EXPECT_EQ(dialogs.Seen()[5].text, U("未能成功簿记这笔成交"));
    EXPECT_EQ(db->Rows("select count(*) from transaction_info"), QStringList{"3"});
}

TEST_F(ResponseWindows, InquiryAndPricingButtonsTakeTheInquirysProduct)
{
    auto* panel = qobject_cast<PanelQuoteResponse*>(GetPanel(85));
    ASSERT_NE(panel, nullptr);
    QString inquired;
    PricingHooks::SetInquireLeg([&inquired](const OptionStructure& leg) {
        inquired = leg.GetParam(QString::fromUtf8("结构"));
    });
    // 136 is a single-instance window: its class owns it, not the registry,
    // so the stand-in belongs to the test.
    std::unique_ptr<QWidget> inquiryPanelOwner;
    QWidget* inquiryPanel = nullptr;
    RegisterPanelFactory(136, [&] {
        inquiryPanelOwner = std::make_unique<QWidget>();
        return inquiryPanel = inquiryPanelOwner.get();
    });

    // No current inquiry: the inquiry panel shows without a product.
    panel->InquiryList()->setCurrentCell(-1, -1);
    panel->on_pushButton_inquiry_clicked();
    EXPECT_TRUE(inquired.isEmpty());
    ASSERT_NE(inquiryPanel, nullptr);
    EXPECT_TRUE(inquiryPanel->isVisible());

    panel->InquiryList()->setCurrentCell(1, 0);
    panel->on_pushButton_inquiry_clicked();
    EXPECT_EQ(inquired, U("香草"));
    PricingHooks::SetInquireLeg({});

    panel->on_pushButton_pricing_clicked();
    auto* pricing = TopLevel<PanelPricing>();
    ASSERT_NE(pricing, nullptr);
    EXPECT_TRUE(pricing->isVisible());
    std::vector<OptionStructure> legs;
    pricing->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].GetParam(U("行权价")), "10");
    pricing->close();  // freed on close
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TopLevel<PanelPricing>(), nullptr);
}

// A notional of tens of millions reads whole in the inquiry list, and the
// response entry shows its time on the 24-hour clock, as the lists do.
TEST_F(ResponseWindows, WholeNotionalsAndA24HourResponseTime)
{
    ASSERT_TRUE(db->Exec(QStringLiteral(
        "insert into inquiry values ('P202501090001', 'P202501090001', '600000.SH', '浦发银行', '香草', '1Y', "
        "'123456789', '', '买', '张三', '20250109 14:00:00')")));
    auto* panel = qobject_cast<PanelQuoteResponse*>(GetPanel(85));
    ASSERT_NE(panel, nullptr);
    panel->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(Cell(panel->InquiryList(), 0, 4), "123,456,789");
    EXPECT_EQ(ColumnsCutShort(panel->InquiryList()), QStringList());

    PanelInputResponse dialog("1");
    dialog.BuildForm();
    dialog.LoadResponse();
    dialog.TimeEdit()->setDateTime(QDateTime(QDate(2026, 12, 15), QTime(13, 2)));
    EXPECT_EQ(dialog.TimeEdit()->text(), "2026-12-15 13:02:00");
}

TEST_F(ResponseWindows, ResponseEntryThatMatchesNoRowStaysOpen)
{
    PanelInputResponse dialog("2");
    dialog.BuildForm();
    dialog.LoadResponse();
    EXPECT_EQ(dialog.QuoteEdit()->text(), "-");
    ScriptedDialogs dialogs;
    dialogs.Answer(Ok()).Answer(Ok());
    dialog.StoreButton()->click();  // "-" is no quote
    dialog.QuoteEdit()->setText("0.2");
    dialog.CounterpartyEdit()->setText(U("券商C"));  // no row of this pair
    dialog.StoreButton()->click();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("请填写正确的'报价'"));
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[1].title, U("错误："));
    EXPECT_EQ(dialogs.Seen()[1].text, U("回应入库失败！"));
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(db->Rows("select responsetype from response where ResponseNO=2"), QStringList{U("待回应")});

    // A number no longer stored leaves the form as it was made.
    PanelInputResponse gone("99");
    gone.BuildForm();
    gone.LoadResponse();
    EXPECT_EQ(gone.ResponseNoEdit()->text(), "99");
    EXPECT_TRUE(gone.InquiryNoEdit()->text().isEmpty());
}

TEST_F(ResponseWindows, ResponseComparisonShowsExtremesAndDetails)
{
    PanelResponseCompare compare;
    EXPECT_EQ(compare.windowTitle(), U("回应报价对比"));
    EXPECT_EQ(Column(compare.SummaryTable(), 0), (QStringList{"", "P202501060001", "P202501080001"}));
    // The row without a pricing number has no quote: no extremes.
    EXPECT_EQ(Cell(compare.SummaryTable(), 0, 9), "-");
    EXPECT_EQ(Cell(compare.SummaryTable(), 2, 9), "0.15");
    EXPECT_EQ(Cell(compare.SummaryTable(), 2, 11), "0.03");
    compare.SummaryTable()->setCurrentCell(2, 0);
    compare.on_inquiry_cell_double_clicked(0, 0);
    EXPECT_EQ(Column(compare.DetailTable(), 1), (QStringList{U("券商A"), U("券商B")}));
    EXPECT_EQ(Column(compare.DetailTable(), 2), (QStringList{"0.15", "0.12"}));

    SaveShot(&compare, "22-response-compare");
    compare.CodeEdit()->setText("600000.SH");
    compare.on_pushButton_query_clicked();
    EXPECT_EQ(Column(compare.SummaryTable(), 0), (QStringList{"", "P202501060001"}));
}

// A list whose read fails says 读取失败 across it, not an empty list (or a
// group without quotes) that reads as nothing stored; a read that goes
// through afterwards lists again. The fixture holds two inquiries of the week,
// the newer with the responses 3 and 4.
TEST_F(ResponseWindows, AListWhoseReadFailedSaysSo)
{
    enum class Window { Compare, QueryInquiries, ListResponses };
    struct Case
    {
        const char* name;
        Window window;
        const char* failing;  // statement text made to fail
    };
    const Case cases[] = {
        {"comparison, its inquiries", Window::Compare, "from inquiry "},
        {"comparison, a group's responses", Window::Compare, "from response "},
        {"query, the inquiries", Window::QueryInquiries, "from inquiry "},
        {"an inquiry's responses", Window::ListResponses, "from response "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.window == Window::Compare) {
            PanelResponseCompare compare;
            ASSERT_EQ(compare.SummaryTable()->rowCount(), 3);
            {
                TestDb::FailingReads failing({c.failing});
                compare.on_pushButton_query_clicked();
                EXPECT_GT(failing.Failed(), 0);
            }
            EXPECT_EQ(Column(compare.SummaryTable(), 0), QStringList{U("读取失败")});
            EXPECT_EQ(compare.SummaryTable()->columnSpan(0, 0), compare.SummaryTable()->columnCount());
            EXPECT_EQ(compare.DetailTable()->rowCount(), 0);
            compare.on_pushButton_query_clicked();
            EXPECT_EQ(Column(compare.SummaryTable(), 0), (QStringList{"", "P202501060001", "P202501080001"}));
            EXPECT_EQ(compare.SummaryTable()->columnSpan(0, 0), 1);
            continue;
        }
        auto* panel = qobject_cast<PanelQuoteResponse*>(GetPanel(85));
        ASSERT_NE(panel, nullptr);
        panel->on_pushButton_query_clicked();
        ASSERT_EQ(Column(panel->ResponseList(), 1), (QStringList{"3", "4"}));
        {
            TestDb::FailingReads failing({c.failing});
            if (c.window == Window::QueryInquiries)
                panel->on_pushButton_query_clicked();
            else
                panel->on_inquiry_cell_double_clicked(0, 0);
            EXPECT_EQ(failing.Failed(), 1);
        }
        if (c.window == Window::QueryInquiries) {
            EXPECT_EQ(Column(panel->InquiryList(), 0), QStringList{U("读取失败")});
            // The responses of an inquiry no longer listed go with it; a
            // double click on the row reads nothing.
            EXPECT_EQ(panel->ResponseList()->rowCount(), 0);
            panel->on_inquiry_cell_double_clicked(0, 0);
            EXPECT_EQ(panel->ResponseList()->rowCount(), 0);
            panel->on_pushButton_query_clicked();
            EXPECT_EQ(Column(panel->InquiryList(), 0), (QStringList{"P202501080001", "P202501060001"}));
        } else {
            EXPECT_EQ(Column(panel->InquiryList(), 0), (QStringList{"P202501080001", "P202501060001"}));
            EXPECT_EQ(Column(panel->ResponseList(), 0), QStringList{U("读取失败")});
            panel->on_inquiry_cell_double_clicked(0, 0);
        }
        EXPECT_EQ(Column(panel->ResponseList(), 1), (QStringList{"3", "4"}));
    }
}

// The house's product series: a failed read of the products' names or of a
// product's rows says 读取失败 and keeps the list shown, never a shorter one
// that reads as products not stored.
TEST_F(ResponseWindows, TheProductSeriesTellsAFailedRead)
{
    for (const char* row : {"insert into option_structure_tier values ('S9', '产品名称', '雪球九号')",
                            "insert into option_structure_tier values ('S9', '标的物', '000905.SH')",
                            "insert into option_structure_tier values ('S9', '期初价格', '6000')",
                            "insert into option_structure_tier values ('S9', '起始日', '20250110')",
                            "insert into option_structure_tier values ('S9', '到期日', '20260112')"})
        ASSERT_TRUE(db->Exec(QString::fromUtf8(row))) << row;
    bool whole = false;
    ASSERT_EQ(SnowballQuotes::LoadProductSeries("0", &whole).size(), 1u);
    EXPECT_TRUE(whole);
    ShowSnowballCompare();
    auto* window = TopLevel<PanelSnowballCompare>();
    ASSERT_NE(window, nullptr);
    window->on_pushButton_query_bn_clicked();
    ASSERT_EQ(window->QuoteTable()->rowCount(), 1);
    for (const char* failing : {"ParamName ='产品名称'", "option_structure_tier where TradeID"}) {
        SCOPED_TRACE(failing);
        {
            TestDb::FailingReads away({QString::fromUtf8(failing)});
            EXPECT_TRUE(SnowballQuotes::LoadProductSeries("0", &whole).empty());
            EXPECT_FALSE(whole);
        }
        ScriptedDialogs dialogs;
        dialogs.Answer(Ok());
        TestDb::FailingReads away({QString::fromUtf8(failing)});
        window->on_pushButton_query_bn_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, U("读取失败"));
        EXPECT_EQ(window->QuoteTable()->rowCount(), 1);
    }
}

// Waits (events running) until the window has shown the curves of a batch.
bool WaitForCurves(ScriptedDialogs& dialogs, size_t boxes)
{
    QElapsedTimer timer;
    timer.start();
    while (dialogs.Seen().size() < boxes && timer.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return dialogs.Seen().size() >= boxes;
}

TEST_F(ResponseWindows, SnowballComparisonDrawsEachMakersVolatilities)
{
    ShowSnowballCompare();
    auto* window = TopLevel<PanelSnowballCompare>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), U("雪球报价比较器"));
    EXPECT_EQ(window->CodeEdit()->text(), "000300.SH");
    EXPECT_EQ(window->StartDateEdit()->date(), QDate(2024, 1, 10));

    ScriptedDialogs dialogs;
    dialogs.Answer(Ok());
    window->on_pushButton_calc_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("无报价进行比较."));

    window->CodeEdit()->setText("000905.SH");
    window->on_pushButton_query_clicked();
    EXPECT_EQ(Column(window->QuoteTable(), 4), (QStringList{U("券商A"), U("券商B")}));
    EXPECT_EQ(Column(window->QuoteTable(), 9), (QStringList{"75", "80"}));
    EXPECT_EQ(Column(window->QuoteTable(), 2), (QStringList{U("中证500"), U("中证500")}));
    EXPECT_EQ(Column(window->QuoteTable(), 6), (QStringList{"1000000", "1000000"}));

    // Started twice: the first batch is stopped and its notice ignored, so
    // one refresh follows, that of the second batch.
    dialogs.Answer(Ok());
    window->on_pushButton_calc_clicked();
    window->on_pushButton_calc_clicked();
    EXPECT_EQ(window->CurrentBatch(), 2);
    ASSERT_TRUE(WaitForCurves(dialogs, 2));
    EXPECT_EQ(dialogs.Seen()[1].text, U("已刷新曲线"));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(dialogs.Seen().size(), 2u);

    const auto& curves = window->Plot()->Curves();
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0]->title().text(), U("券商A"));
    EXPECT_EQ(curves[1]->title().text(), U("券商B"));
    ASSERT_EQ(curves[0]->dataSize(), 1u);
    EXPECT_EQ(curves[0]->sample(0).x(), GetCalendar()->DayIndex(20250108, 1));
    EXPECT_EQ(curves[1]->sample(0).x(), GetCalendar()->DayIndex(20250109, 1));
    for (const IvSample& sample : window->Samples()) {
        std::printf("%s %s vol %.4f\n", sample.group.toUtf8().constData(), sample.key.toUtf8().constData(),
                    sample.volatility);
        EXPECT_TRUE(std::isfinite(sample.volatility)) << sample.key.toStdString();
        EXPECT_GE(sample.volatility, 0.05);
        EXPECT_LE(sample.volatility, 0.5);
    }
    SaveShot(window, "22-snowball-compare");
    // Joins the finished batch's thread before the process goes.
    delete window;
}

} // namespace
