// Every window the program registers, opened as a user opens it, on a
// 1600 x 1000 screen: each fits the screen and carries a title.
#include "foundation/DialogSeam.h"
#include "foundation/PanelTable.h"
#include "marketdata_ui/data_market/DialogDataConfig.h"
#include "net/ApplicationOTC_Client.h"
#include "pricing_ui/PricingHooks.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "pricing_ui/pde_calculator/SnowballCalc.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "pricing_ui/volatility/PanelHistVol.h"
#include "pricing_ui/volatility/PanelStress.h"
#include "products/ProductHooks.h"
#include "products/PanelInputTradeOptionOTC.h"
#include "program/AllPanels.h"
#include "quotes/PanelChat.h"
#include "quotes/PanelInquiry.h"
#include "quotes/PanelInquiryBatch.h"
#include "quotes/PanelQRCode.h"
#include "quotes/PanelQuoteResponse.h"
#include "quotes/PanelResponseCompare.h"
#include "quotes/PanelSnowballCompare.h"
#include "quotes/ResponseWindowHooks.h"
#include "trading/PanelDealManual.h"
#include "trading/PanelDetailOrder.h"
#include "trading/PanelTrust.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "support/InstalledDatabase.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>

namespace {

const QSize kScreen(1600, 1000);

std::string BackendCase(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

class EveryWindow : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        // Whatever a window asks while it opens is declined: the size is under test.
        Dialogs::SetHandler([](const Dialogs::Request&) {
            Dialogs::Answer answer;
            answer.button = QMessageBox::Cancel;
            answer.result = 0;
            return answer;
        });
        db = std::make_unique<TestDb::InstalledDb>(GetParam(), QStringLiteral(VELK_TEST_DATA_DIR), QStringList());
        ResetPanelRegistryForTests();
        RegisterAllPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        ApplicationOTC_Client::ReleaseInstance();
        Dialogs::SetHandler({});
    }

    std::unique_ptr<TestDb::InstalledDb> db;
};

TEST_P(EveryWindow, FitsA1600By1000ScreenAndCarriesATitle)
{
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The run under xvfb-run gives the screen of a desk user's laptop.
    ASSERT_LE(screen->availableGeometry().width(), kScreen.width());
    ASSERT_LE(screen->availableGeometry().height(), kScreen.height());

    std::set<int> ids;
    for (const PanelEntry* e = PanelTableBegin(); e != PanelTableEnd(); ++e)
        ids.insert(e->Id);
    int opened = 0;
    for (int id : ids) {
        if (id == 104) {
            ShowTradeWindow();
            continue;
        }
        OpenPanel(id);
        QWidget* window = GetPanel(id);
        if (!window)
            continue;
        ++opened;
        QApplication::processEvents();
        const QRect frame = window->frameGeometry();
        const QString name = window->windowTitle();
        EXPECT_LE(frame.width(), kScreen.width()) << id << " " << name.toStdString();
        EXPECT_LE(frame.height(), kScreen.height()) << id << " " << name.toStdString();
        EXPECT_LE(window->minimumSize().height(), kScreen.height()) << id;
        EXPECT_LE(window->minimumSizeHint().height(), kScreen.height()) << id;
        EXPECT_FALSE(name.isEmpty()) << id;
        window->hide();
    }
    // Some fifty windows; a registration lost on the way would show here.
    EXPECT_GE(opened, 45);
    // The trading window, and the single-instance windows, under the same rule.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        EXPECT_LE(window->frameGeometry().height(), kScreen.height()) << window->windowTitle().toStdString();
        EXPECT_LE(window->frameGeometry().width(), kScreen.width()) << window->windowTitle().toStdString();
    }
}

// The windows their classes keep (one per process) are the user's as much as
// the others: at a change of user each goes, whether the menu made it or
// another window did (a leg handed to the calculator or to the trade entry,
// an inquiry or a chat from the pricing panel), and is made anew for the user
// now logged in, the one window of both roads again.
TEST_P(EveryWindow, TheWindowsTheirClassesKeepAreMadeAgainForTheNextUser)
{
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    struct Kept
    {
        int id;
        const char* name;
        std::function<QWidget*()> otherRoad;
    };
    const Kept kept[] = {
        {82, "学习交流", [] { return static_cast<QWidget*>(PanelChat::Instance()); }},
        {84, "雪球定价", [] { return static_cast<QWidget*>(DialogCalculatorPDE::GetOrCreate()); }},
        {133, "交易录入", [] { return static_cast<QWidget*>(PanelInputTradeOptionOTC::Instance()); }},
        {136, "询价", [] { return static_cast<QWidget*>(PanelInquiry::Instance()); }},
    };
    for (const Kept& window : kept) {
        for (const bool byMenu : {true, false}) {
            SCOPED_TRACE(std::string(window.name) + (byMenu ? " from the menu" : " from another window"));
            QPointer<QWidget> before;
            if (byMenu) {
                OpenPanelByName(QString::fromUtf8(window.name));
                before = GetPanel(window.id);
            } else {
                before = window.otherRoad();
                before->show();
            }
            ASSERT_FALSE(before.isNull());
            QApplication::processEvents();
            CloseUserWindows();
            EXPECT_TRUE(before.isNull()) << "the window of the user before stays, hidden";
            QWidget* after = GetPanel(window.id);
            ASSERT_NE(after, nullptr);
            EXPECT_NE(after, before.data());
            EXPECT_EQ(window.otherRoad(), after) << "the menu and the other windows reach two windows";
            after->hide();
        }
    }
}

// The windows made once by a hook or by another window's button and kept
// outside the registry go at a change of user as well, and the same road then
// makes a new one for the user now logged in.
TEST_P(EveryWindow, TheWindowsKeptOutsideTheRegistryAreMadeAgainForTheNextUser)
{
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    struct Kept
    {
        const char* name;
        std::function<void()> road;
        std::function<bool(QWidget*)> isIt;
    };
    const auto show = [](QWidget* window) {
        if (window)
            window->show();
    };
    const auto quoteResponse = [] { return qobject_cast<PanelQuoteResponse*>(GetPanel(85)); };
    const Kept kept[] = {
        {"二维码", [&] { show(MainWindowHooks::QRCodePanel()); },
         [](QWidget* w) { return dynamic_cast<PanelQRCode*>(w) != nullptr; }},
        {"估值数据配置", [&] { show(MainWindowHooks::DataConfigDialog()); },
         [](QWidget* w) { return dynamic_cast<DialogDataConfig*>(w) != nullptr; }},
        {"雪球报价比对 from the quick panel", [] { ShowSnowballCompare(); },
         [](QWidget* w) { return dynamic_cast<PanelSnowballCompare*>(w) != nullptr; }},
        {"报价比对 from 报价回复", [&] { quoteResponse()->on_pushButton_compare_clicked(); },
         [](QWidget* w) { return dynamic_cast<PanelResponseCompare*>(w) != nullptr; }},
        {"雪球报价比对 from 报价比对",
         [&] {
             quoteResponse()->on_pushButton_compare_clicked();
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (auto* compare = dynamic_cast<PanelResponseCompare*>(w); compare && compare->isVisible()) {
                     compare->hide();
                     compare->on_pushButton_snowball_clicked();
                 }
         },
         [](QWidget* w) { return dynamic_cast<PanelSnowballCompare*>(w) != nullptr; }},
        {"批量询价 from 报价回复", [&] { quoteResponse()->on_pushButton_batch_clicked(); },
         [](QWidget* w) { return dynamic_cast<PanelInquiry_Batch*>(w) != nullptr; }},
        {"组合定价's QR panel", [] { PricingHooks::ShowQrText(QStringLiteral("QR")); },
         [](QWidget* w) { return dynamic_cast<PanelQRCode*>(w) != nullptr; }},
        {"组合定价 by 转定价", [] { pdecalc::HandToPricing(QString()); },
         [](QWidget* w) { return dynamic_cast<PanelPricing*>(w) != nullptr; }},
        {"组合定价 by 关联结构", [] { ProductHooks::ShowPricingPanel(); },
         [](QWidget* w) { return dynamic_cast<PanelPricing*>(w) != nullptr; }},
        {"the calculator's stress window",
         [] {
             DialogCalculatorPDE* calculator = DialogCalculatorPDE::GetOrCreate();
             calculator->lineEdit_vol->setText(QStringLiteral("18"));
             calculator->on_pushButton_stress_test_clicked();
             calculator->hide();
         },
         [](QWidget* w) { return dynamic_cast<PanelStress*>(w) != nullptr; }},
        {"组合定价 from a chat's 提取询价",
         [] {
             PanelOneChat* chat = PanelChat::Instance()->OpenChat(QStringLiteral("甲"));
             ChatMessage message;
             message.Sender = QStringLiteral("甲");
             message.Receiver = QStringLiteral("me");
             message.Type = QStringLiteral("0");
             message.Message = QStringLiteral("结构,雪球\n标的物,000905.SH");
             message.SendTime = QStringLiteral("20260105 10:00:00");
             chat->AppendMessage(true, message);
             chat->MessageList()->setCurrentRow(chat->MessageList()->count() - 1);
             chat->on_pushButton_extract_inquiry_clicked();
         },
         [](QWidget* w) { return dynamic_cast<PanelPricing*>(w) != nullptr; }},
        {"手工成交 from the order list",
         [] {
             PanelDetailOrder orders(false);
             orders.on_button_manual_clicked();
         },
         [](QWidget* w) { return dynamic_cast<PanelDeal_Manual*>(w) != nullptr; }},
        {"the order ticket of 修改订单", [] { PanelTrust::Instance()->show(); },
         [](QWidget* w) { return dynamic_cast<PanelTrust*>(w) != nullptr; }},
        // Made anew on each request, not kept: they go at the change all the same.
        {"历史波动率 from the calculator",
         [] {
             DialogCalculatorPDE* calculator = DialogCalculatorPDE::GetOrCreate();
             calculator->on_pushButton_hist_vol_clicked();
             calculator->hide();
         },
         [](QWidget* w) { return dynamic_cast<PanelHistVol*>(w) != nullptr; }},
        {"组合定价 of a trade number", [] { ProductHooks::PricingLoadTradeNo(QString()); },
         [](QWidget* w) { return dynamic_cast<PanelPricing*>(w) != nullptr; }},
    };
    // The one window of the kind the road left on the screen.
    const auto opened = [](const Kept& window) -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        window.road();
        QApplication::processEvents();
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && window.isIt(w)) {
                EXPECT_EQ(found, nullptr) << "two windows shown";
                found = w;
            }
        }
        return found;
    };
    for (const Kept& window : kept) {
        SCOPED_TRACE(window.name);
        QPointer<QWidget> before = opened(window);
        ASSERT_FALSE(before.isNull());
        CloseUserWindows();
        EXPECT_TRUE(before.isNull()) << "the window of the user before stays, hidden";
        QPointer<QWidget> after = opened(window);
        EXPECT_FALSE(after.isNull()) << "no window made for the user now logged in";
        if (after)
            after->hide();
    }
}

// A window manager frames a window and places it only once it is shown; the
// registry then keeps the frame on the screen. Each window, opened and opened
// again (a manager may place it elsewhere the second time), lies inside the
// available room, frame included. Ten windows once ended 15 pixels below it.
TEST_P(EveryWindow, OpensInsideTheScreenUnderAWindowManager)
{
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server: runs under xvfb-run";
    if (GetParam() != TestDb::Backend::SQLite)
        GTEST_SKIP() << "placing windows does not depend on the database: once is enough";
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    ASSERT_FALSE(openbox.isEmpty()) << "needs the window manager openbox (Debian package openbox)";
    QTemporaryDir home;
    QProcess manager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its own settings, not the user's.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    manager.setProcessEnvironment(environment);
    manager.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(manager.waitForStarted(10000));

    // The manager is at work once a window shown after its start gets a frame.
    const auto settle = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    bool framed = false;
    QElapsedTimer waited;
    waited.start();
    while (!framed && waited.elapsed() < 15000) {
        QWidget probe;
        probe.resize(200, 100);
        probe.show();
        settle(300);
        framed = probe.frameGeometry() != probe.geometry();
    }
    ASSERT_TRUE(framed) << "no window manager framed a probe window";

    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const auto where = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    std::set<int> ids;
    for (const PanelEntry* e = PanelTableBegin(); e != PanelTableEnd(); ++e)
        ids.insert(e->Id);
    int checked = 0;
    for (int id : ids) {
        // The trading window and 105 open maximised: the manager's to place.
        if (id == 104 || id == 105 || (id >= 101 && id <= 103) || id == 107)
            continue;
        for (int opening = 1; opening <= 2; ++opening) {
            OpenPanel(id);
            QWidget* window = GetPanel(id);
            if (!window)
                break;
            // The manager places a window in its own time: a loaded machine
            // takes longer than an idle one.
            QElapsedTimer placing;
            placing.start();
            settle(400);
            while (!room.contains(window->frameGeometry()) && placing.elapsed() < 3000)
                settle(100);
            EXPECT_TRUE(room.contains(window->frameGeometry()))
                << id << " " << window->windowTitle().toStdString() << ", opening " << opening << ": frame "
                << where(window->frameGeometry()) << " in " << where(room);
            ++checked;
            // Somewhere else before it is closed, as a user leaves it.
            window->move(window->x() + 37, window->y() + 23);
            settle(50);
            window->hide();
        }
    }
    EXPECT_GE(checked, 80);
    ResetPanelRegistryForTests();
    manager.terminate();
    manager.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(Backends, EveryWindow, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         BackendCase);

} // namespace
