#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelQuick_PC.h"
#include "ui/mainwindow/PanelRegistry.h"

#include "QuickTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"

#include "net/ApplicationOTC_Client.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using TestDb::Backend;
using UiTest::QuickUserEnv;

namespace {

// Fake windows for every panel id and for the trading window; each knows what
// it stands for, and the test sees which were built and shown.
class FakeWindows
{
public:
    FakeWindows()
    {
        ResetPanelRegistryForTests();
        for (int id = 0; id < PanelIdCount; ++id) {
            RegisterPanelFactory(id, [this, id] {
                built.push_back(id);
                return Track(new QWidget, QStringLiteral("panel-%1").arg(id));
            });
        }
        SetTradeWindowFactory([this] {
            built.push_back(-1);
            return Track(new QWidget, QStringLiteral("trade"));
        });
    }
    ~FakeWindows()
    {
        ResetPanelRegistryForTests();
        // The trading start made the program's application object.
        ApplicationOTC_Client::ReleaseInstance();
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
    }

    // Names of the fake windows shown now, in the order they were made.
    QStringList Shown() const
    {
        QStringList names;
        for (const QPointer<QWidget>& window : windows) {
            if (window && window->isVisible())
                names << window->objectName();
        }
        return names;
    }
    void HideAll()
    {
        for (const QPointer<QWidget>& window : windows) {
            if (window)
                window->hide();
        }
    }

    std::vector<int> built;

private:
    QWidget* Track(QWidget* window, const QString& name)
    {
        window->setObjectName(name);
        windows.push_back(window);
        return window;
    }
    std::vector<QPointer<QWidget>> windows;
};

struct OpenCase
{
    const char* caption;
    QStringList shown;  // fake windows visible after the click
};

class QuickPanelOpens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<QuickUserEnv>(Backend::SQLite);
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
        fakes = std::make_unique<FakeWindows>();
        panel = std::make_unique<PanelQuick_PC>();
    }
    void TearDown() override
    {
        panel.reset();
        fakes.reset();
        env.reset();
    }

    void Click(const QString& caption)
    {
        QAbstractButton* button = panel->Button(caption);
        ASSERT_NE(button, nullptr) << caption.toStdString();
        button->click();
    }

    std::unique_ptr<QuickUserEnv> env;
    std::unique_ptr<FakeWindows> fakes;
    std::unique_ptr<PanelQuick_PC> panel;
};

} // namespace

TEST_F(QuickPanelOpens, EachButtonOpensItsWindow)
{
    const OpenCase cases[] = {
        {"成交簿记", {"panel-131"}},
        {"场外估值", {"panel-134"}},
        {"询价管理", {"panel-85"}},
        {"香草理论估值", {"panel-135"}},
        {"市场产品", {"panel-123"}},
        {"波动率分析", {"panel-29"}},
        {"雪球试算", {"panel-84"}},
        {"组合定价", {"panel-32"}},
        {"数据集市", {"panel-124"}},
        {"产品适配", {"panel-123"}},
        {"模糊搜索", {"panel-123"}},
        {"雪球业绩比较基准", {"panel-81"}},
        {"净值对比", {"panel-113"}},
        {"日行情", {"panel-56"}},
        {"证券信息", {"panel-120"}},
        {"交易日历", {"panel-12"}},
        {"资产相关性", {"panel-18"}},
        {"Bug报告", {"panel-137"}},
        {"学习交流", {"panel-82"}},
        // By name: "复制对冲" is 105, "组合交易" 101, and the algorithmic
        // button opens the panel of its own caption, 103; all three bring the
        // trading window first.
        {"场外期权复制", {"trade", "panel-105"}},
        {"套利交易", {"trade", "panel-101"}},
        {"算法交易", {"trade", "panel-103"}},
        {"场内交易", {"trade"}},
        {"风险监控", {"trade", "panel-107"}},
    };
    for (const OpenCase& c : cases) {
        fakes->HideAll();
        Click(c.caption);
        QStringList shown = fakes->Shown();
        // The trading window is made once; order of making is not the point.
        shown.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shown, expected) << c.caption;
    }
    // One trading window for the whole run.
    EXPECT_EQ(std::count(fakes->built.begin(), fakes->built.end(), -1), 1);
}

// The five slots without a button open their windows the same way.
TEST_F(QuickPanelOpens, SlotsWithoutButtons)
{
    const struct
    {
        const char* slot;
        const char* shown;
    } cases[] = {
        {"on_pushButton_fund_inout_clicked", "panel-91"},
        {"on_pushButton_stat_clicked", "panel-108"},
        {"on_pushButton_settle_clicked", "panel-73"},
        {"on_pushButton_risk_report_clicked", "panel-115"},
    };
    for (const auto& c : cases) {
        fakes->HideAll();
        ASSERT_TRUE(QMetaObject::invokeMethod(panel.get(), c.slot, Qt::DirectConnection)) << c.slot;
        EXPECT_EQ(fakes->Shown(), QStringList{c.shown}) << c.slot;
    }
}

// The algorithmic slot opens what its sender is called; no push button, nothing.
TEST_F(QuickPanelOpens, AlgoSlotWithoutButtonSenderDoesNothing)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(panel.get(), "on_pushButton_algo_clicked", Qt::DirectConnection));
    EXPECT_TRUE(fakes->built.empty());
    EXPECT_TRUE(fakes->Shown().isEmpty());
}

TEST_F(QuickPanelOpens, HotProductShowsOnlyANotice)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Click("热门产品");
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const Dialogs::Request& box = dialogs.Seen().front();
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, "PanelQuick_PC::on_pushButton_hot_product_clicked");
    EXPECT_TRUE(box.text.contains("当前市场热门的结构化产品")) << box.text.toStdString();
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(box.parent, panel.get());
    EXPECT_TRUE(fakes->built.empty());
}

// My information and the account manager run modally and are deleted after;
// without an installed dialog the click logs and does nothing.
TEST_F(QuickPanelOpens, ModalDialogsOfOtherSubsystems)
{
    const struct
    {
        const char* slot;
        const char* className;
        void (*install)(std::function<QDialog*()>);
    } cases[] = {
        {"on_pushButton_info_clicked", "DialogMyInfo", &SetMyInfoDialogFactory},
        {"on_pushButton_account_clicked", "DialogAccountManager", &SetAccountManagerDialogFactory},
    };
    for (const auto& c : cases) {
        c.install(nullptr);
        {
            ScriptedDialogs none;
            const int mark = TestLog::Mark();
            ASSERT_TRUE(QMetaObject::invokeMethod(panel.get(), c.slot, Qt::DirectConnection));
            EXPECT_TRUE(TestLog::MessagesSince(mark).join('\n').contains(
                QStringLiteral("The window %1 is not available.").arg(c.className)))
                << c.slot;
        }

        QPointer<QDialog> made;
        c.install([&made] {
            made = new QDialog;
            return made.data();
        });
        ScriptedDialogs dialogs;
        QDialog* seen = nullptr;
        dialogs.Then([&seen](const Dialogs::Request& request) {
            seen = request.dialog;
            Dialogs::Answer answer;
            answer.result = QDialog::Accepted;
            return answer;
        });
        ASSERT_TRUE(QMetaObject::invokeMethod(panel.get(), c.slot, Qt::DirectConnection));
        ASSERT_EQ(dialogs.Seen().size(), 1u) << c.slot;
        EXPECT_EQ(dialogs.Seen().front().kind, Dialogs::Request::Exec);
        EXPECT_NE(seen, nullptr);
        EXPECT_TRUE(made.isNull()) << c.slot << ": the dialog outlived its run";
        c.install(nullptr);
    }
    EXPECT_TRUE(fakes->built.empty());
}

// One comparison window per run, made on the first click, later only shown.
TEST_F(QuickPanelOpens, SnowballCompareMadeOnceAndShownAgain)
{
    int made = 0;
    QPointer<QWidget> window;
    SetSnowballCompareFactory([&] {
        ++made;
        window = new QWidget;
        return window.data();
    });
    Click("雪球报价比对");
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    window->hide();

    // A new panel (the main window builds one each time) reuses it.
    panel = std::make_unique<PanelQuick_PC>();
    Click("雪球报价比对");
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(window->isVisible());
    SetSnowballCompareFactory(nullptr);
    delete window.data();
}
