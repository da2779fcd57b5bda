/*
 * Builds the main window's menu bar from nested tables of entries and shows or hides part of it by
 * mode. BuildMenuBar describes each top menu as a list of Entry values, and Fill turns them into
 * separators, submenus and actions, calling itself for nested lists. Menus that depend on the mode
 * are collected in modeMenus, which ShowMenusOfMode then walks. Panel actions share one slot that
 * tells them apart by their text, so a caption is also a key.
 */
#include "ui/mainwindow/MainWindow_OTC_KR.h"

#include "net/ApplicationOTC_Client.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>
#include <vector>

namespace {

using Slot = void (MainWindow_OTC_KR::*)();

// One entry of a menu: an action calling a slot of the window (a panel
// action calls on_action_show_panel, which opens the panel named by its
// text), a separator (no text), or a submenu filled from its own entries.
struct Entry
{
    // Null marks a separator; Fill tests this first and then ignores the other fields.
    const char* text = nullptr;
    Slot slot = nullptr;
    const char* shortcut = nullptr;
    // Read for plain actions only, like the shortcut: Fill has moved on to the next entry before
    // it would look at either for a submenu.
    bool hidden = false;
    // Being non-empty is what makes an entry a submenu. One with a title but no entries would
    // become a plain action without a slot.
    std::vector<Entry> submenu;
    // A submenu made without parent and inserted (the menu bar's "清算").
    bool detachedSubmenu = false;
};

// Changing the caption of a panel entry also changes which panel is asked for, so the text must
// match the panel's name.
constexpr Slot kPanel = &MainWindow_OTC_KR::on_action_show_panel;

Entry Panel(const char* text, const char* shortcut = nullptr)
{
    return Entry{text, kPanel, shortcut, false, {}};
}

Entry Action(const char* text, Slot slot, const char* shortcut = nullptr)
{
    return Entry{text, slot, shortcut, false, {}};
}

Entry Separator()
{
    return Entry{};
}

Entry Submenu(const char* title, std::initializer_list<Entry> entries, bool detached = false)
{
    Entry entry;
    entry.text = title;
    entry.submenu = entries;
    entry.detachedSubmenu = detached;
    return entry;
}

QAction* MakeAction(MainWindow_OTC_KR* window, const QString& text, Slot slot)
{
    // The window is the parent, so an action lives as long as the window even when no menu holds
    // it.
    auto* action = new QAction(text, window);
    // Without a slot the action is still made, but triggering it does nothing.
    if (slot)
        QObject::connect(action, &QAction::triggered, window, slot);
    return action;
}

void Fill(MainWindow_OTC_KR* window, QMenu* menu, const std::vector<Entry>& entries)
{
    for (const Entry& entry : entries) {
        if (!entry.text) {
            menu->addSeparator();
            continue;
        }
        const QString text = QString::fromUtf8(entry.text);
        if (!entry.submenu.empty()) {
            QMenu* sub = nullptr;
            if (entry.detachedSubmenu) {
                // Inserted into the menu; the window keeps it alive.
                sub = new QMenu(text, window);
                // This overload of addMenu does not take ownership, so the parent given above is
                // what deletes the submenu.
                menu->addMenu(sub);
            } else {
                sub = menu->addMenu(text);
            }
            // The submenu brings its own menu action, so the entry needs none. For "复制对冲" this
            // call adds the two panels, one of them with the same text as the submenu itself.
            Fill(window, sub, entry.submenu);
            continue;
        }
        QAction* action = MakeAction(window, text, entry.slot);
        if (entry.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        if (entry.hidden)
            action->setVisible(false);
        menu->addAction(action);
    }
}

} // namespace

void MainWindow_OTC_KR::BuildMenuBar()
{
    using W = MainWindow_OTC_KR;
    QMenuBar* bar = menuBar();
    // Returns the menu so that those depending on the mode can be kept for modeMenus; the others
    // drop the result and stay visible in every mode.
    auto addTop = [&](const char* title, const std::vector<Entry>& entries) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(title));
        Fill(this, menu, entries);
        return menu;
    };

    // Built ahead of the list because Action has no parameter for hidden. It keeps its place in
    // the menu, but Fill makes it invisible.
    Entry quickOpen = Action("快速开盘", &W::on_action_open_disk);
    quickOpen.hidden = true;
    addTop("系统", {Action("窗口风格", &W::on_action_style),
                   Action("快捷操作", &W::on_action_quick, "F1"),
                   Action("自定义快捷操作", &W::on_action_custom),
                   Action("切换用途", &W::on_action_role),
                   Separator(),
                   Action("用户信息", &W::on_action_user),
                   Action("重新登录", &W::on_action_relogin),
                   Action("用户注册", &W::on_action_register),
                   Separator(),
                   Action("数据初始化查看", &W::on_action_inited_data),
                   quickOpen,
                   Action("检查数据库连接", &W::on_action_db_connection),
                   Separator(),
                   Action("重新连接服务器", &W::on_action_reconnect),
                   Action("退出", &W::on_action_logout)});
    addTop("证券信息", {Panel("证券信息"), Panel("指数权重"), Panel("日行情"), Panel("交易日历")});
    QMenu* funds = addTop("基金管理", {Panel("产品信息"), Panel("申购赎回")});
    QMenu* research = addTop("衍生品研究", {Panel("结构与参数"), Panel("雪球定价", "F4"), Panel("组合定价"), Separator(),
                                           Action("二维码", &W::on_action_QR), Panel("雪球指数"), Panel("学习交流")});
    QMenu* exchange = addTop("交易所交易", {Submenu("复制对冲", {Panel("复制对冲", "F3"), Panel("复制评价")}),
                                           Panel("组合交易"),
                                           Panel("分时交易"),
                                           Panel("算法交易"),
                                           Panel("综合交易", "F2"),
                                           Panel("手工补成交"),
                                           Separator(),
                                           Panel("保证金"),
                                           Panel("手续费"),
                                           Action("持仓与资金", &W::on_action_exchange_position),
                                           Separator(),
                                           Panel("模拟交易所", "F6")});
    QMenu* otc = addTop("场外交易", {Panel("交易对手"), Panel("交易录入"), Panel("场外交易列表"), Panel("开平记录"),
                                     Panel("草稿箱"), Separator(), Panel("监管报送"), Panel("资产估值一览表"),
                                     Panel("询价与回应报价")});
    QMenu* valuation =
        addTop("估值参数", {Submenu("参数分析", {Panel("波动率"), Panel("分红率"), Panel("利率"), Panel("资产相关性")}),
                            Submenu("数据集市", {Panel("场外估值数据"), Action("估值数据配置", &W::on_action_param_config)}),
                            Separator(), Panel("场内期权波动率"), Panel("股指期货基差分析"), Panel("香草理论估值")});
    QMenu* risk = addTop("风险管理", {Panel("风险监控"), Panel("实时风险监控"), Panel("风控报告")});
    addTop("账户与资金", {Panel("簿记账户")});
    // The final true selects the detached way of building; the content is filled in the same way
    // as for other submenus.
    const Entry clearing = Submenu("清算", {Panel("每日清算", "F5")}, true);
    QMenu* settlement = addTop("清算与统计", {Panel("成交统计"), Panel("柜台比对"), Separator(), clearing, Separator(),
                                              Action("快速收盘", &W::on_action_close_disk), Panel("净值对比"),
                                              Panel("损益归因")});
    addTop("与我们联系", {Action("关于...", &W::on_action_about), Action("我们...", &W::on_action_contact_us),
                          Panel("建议与意见")});

    // Built but placed in no menu: the user cannot reach them.
    for (const char* text : {"快速询价", "询价管理"})
        MakeAction(this, QString::fromUtf8(text), nullptr);
    MakeAction(this, QStringLiteral("本地数据库"), &W::on_action_sqlite);
    MakeAction(this, QStringLiteral("加解密sqlite数据库"), &W::on_action_db_encrypt);
    for (const char* text : {"测试", "文件导入...", "发邮件给我们"})
        MakeAction(this, QString::fromUtf8(text), &W::on_action_test);
    // These would open panels by their text if triggered from code. "询价管理" was also made above
    // without a slot, so a search by that text finds two actions.
    for (const char* text : {"流动性压测", "账户管理", "资产组合管理", "出入金", "对冲设置", "询价", "询价管理", "成交簿记",
                             "我的货", "研究清算", "交易账户清算", "资产组合清算"})
        MakeAction(this, QString::fromUtf8(text), kPanel);

    // Must be filled before the call below, which would otherwise find no menus to hide. The order
    // within the list does not matter, since all get the same visibility.
    modeMenus = {research, funds, settlement, exchange, risk, otc, valuation};
    ShowMenusOfMode();
}

// Sets the visibility in both directions, so it can be called again after the mode changes and
// brings hidden menus back.
void MainWindow_OTC_KR::ShowMenusOfMode()
{
    // Mode 1 keeps only the system, securities, accounts and contact menus;
    // the hidden functions stay reachable through the quick-button panel.
    ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    // Without an application object the mode counts as not reduced, and all menus are shown.
    const bool reduced = app && app->ModeValue == 1;
    // Hiding a menu's own action removes its title from the bar; the menu and its actions continue
    // to exist.
    for (QMenu* menu : modeMenus)
        menu->menuAction()->setVisible(!reduced);
}
