#include "ui/mainwindow/PanelRegistry.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PanelTable.h"
#include "net/ApplicationOTC_Client.h"
#include "stores/SysInfoLog.h"
#include "ui/widgets/WindowFit.h"

#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Name (GBK bytes) to its entry of the panel table; filled once, never changed.
class PanelIdMap
{
public:
    void Insert(const PanelEntry* entry) { map.insert(QByteArray(entry->Name), entry); }
    const PanelEntry* Find(const QString& name) const { return map.value(ToLocal8(name), nullptr); }

private:
    QHash<QByteArray, const PanelEntry*> map;
};

PanelIdMap BuildPanelNameMap()
{
    PanelIdMap map;
    for (const PanelEntry* e = PanelTableBegin(); e != PanelTableEnd(); ++e)
        map.Insert(e);
    return map;
}

const PanelIdMap& NameMap()
{
    // The table is constant data, so it is complete before this runs.
    static const PanelIdMap map = BuildPanelNameMap();
    return map;
}

// The first name of an id, for log lines; empty for an id without one.
QByteArray FirstName(int panelId)
{
    for (const PanelEntry* e = PanelTableBegin(); e != PanelTableEnd(); ++e) {
        if (e->Id == panelId)
            return FromLocal8(e->Name).toUtf8();
    }
    return QByteArray();
}

struct Registry
{
    std::array<std::function<QWidget*()>, PanelIdCount> factories;
    // Guarded pointers: a window that deletes itself on close is made again
    // instead of being handed out dangling.
    std::array<QPointer<QWidget>, PanelIdCount> cache;
    // The single-instance windows as their classes hold them.
    std::array<std::function<QWidget*()>, PanelIdCount> current;
    // Windows made and kept elsewhere, closed with the user's others.
    std::vector<QPointer<QWidget>> keptForUser;
    std::function<QWidget*()> tradeWindowFactory;
    QPointer<QWidget> tradeWindow;
    bool tradingStarted = false;
};

Registry& State()
{
    static Registry registry;
    return registry;
}

bool InRange(int panelId)
{
    return static_cast<unsigned>(panelId) < static_cast<unsigned>(PanelIdCount);
}

// The windows that belong to their own class, not to the registry.
bool IsSingleInstance(int panelId)
{
    return panelId == 82 || panelId == 84 || panelId == 133 || panelId == 136;
}

bool NeedsTradeWindow(int panelId)
{
    return (panelId >= 101 && panelId <= 105) || panelId == 107;
}

// What every window of the registry gets before it is first shown: its panel
// name where it set no title of its own, a size that fits the screen, and a
// frame kept on the screen wherever the window manager puts it.
void PrepareWindow(QWidget* window, int panelId)
{
    if (window->windowTitle().isEmpty())
        window->setWindowTitle(QString::fromUtf8(FirstName(panelId)));
    FitWindowInto(window, ScreenRoomForWindows());
    KeepFrameOnScreen(window);
}

void ShowRaiseFocus(QWidget* window)
{
    window->show();
    window->raise();
    window->setFocus(Qt::OtherFocusReason);
}

} // namespace

void RegisterPanelFactory(int panelId, std::function<QWidget*()> make)
{
    if (!InRange(panelId)) {
        LOG_WARN("Panel factory for id %d ignored: no such panel id.", panelId);
        return;
    }
    State().factories[panelId] = std::move(make);
}

void RegisterSingleInstanceWindow(int panelId, std::function<QWidget*()> current)
{
    if (!InRange(panelId)) {
        LOG_WARN("Single-instance window for id %d ignored: no such panel id.", panelId);
        return;
    }
    State().current[panelId] = std::move(current);
}

QWidget* KeepUntilUserChanges(QWidget* window)
{
    if (!window)
        return nullptr;
    std::vector<QPointer<QWidget>>& kept = State().keptForUser;
    // Gone windows make room; a window kept twice is listed once.
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }),
               kept.end());
    if (std::find(kept.begin(), kept.end(), window) == kept.end())
        kept.emplace_back(window);
    return window;
}

void SetTradeWindowFactory(std::function<QWidget*()> make)
{
    State().tradeWindowFactory = std::move(make);
}

QWidget* GetPanel(int panelId)
{
    if (!InRange(panelId)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误的功能号"), QStringLiteral("超出正确范围"));
        return nullptr;
    }
    QPointer<QWidget>& entry = State().cache[panelId];
    if ((panelId == 29 || panelId == 124) && entry) {
        delete entry.data();
        entry = nullptr;
    }
    if (entry)
        return entry;
    QWidget* window = CreatePanel(panelId);
    entry = window;
    return window;
}

QWidget* CreatePanel(int panelId)
{
    if (!InRange(panelId))
        return nullptr;
    if (NeedsTradeWindow(panelId))
        ShowTradeWindow();
    if (panelId == 104)
        return nullptr;
    const std::function<QWidget*()> make = State().factories[panelId];
    if (!make) {
        LOG_INFO("Panel %d (%s) is not available.", panelId, FirstName(panelId).constData());
        return nullptr;
    }
    QWidget* window = make();
    if (!window)
        return nullptr;
    PrepareWindow(window, panelId);
    if (panelId == 105)
        window->showMaximized();
    return window;
}

void OpenPanel(int panelId)
{
    if (QWidget* window = GetPanel(panelId))
        ShowRaiseFocus(window);
}

int GetPanelId(const QString& name)
{
    const PanelEntry* entry = FindPanelId(name);
    return entry ? entry->Id : 0;
}

const PanelEntry* FindPanelId(const QString& name)
{
    return NameMap().Find(name);
}

QWidget* GetPanelByName(const QString& name)
{
    return GetPanel(GetPanelId(name));
}

void OpenPanelByName(const QString& name)
{
    const PanelEntry* entry = FindPanelId(name);
    if (!entry)
        return;
    if (QWidget* window = GetPanel(entry->Id))
        ShowRaiseFocus(window);
}

void ShowTradeWindow()
{
    Registry& state = State();
    if (!state.tradingStarted) {
        // The application that is running; one is made only when none exists.
        ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
        if (!app)
            app = ApplicationOTC_Client::Instance();
        app->CreatePriceUpdator();
        app->StartTrading();
        state.tradingStarted = true;
    }
    if (!state.tradeWindow) {
        if (!state.tradeWindowFactory) {
            LOG_INFO("The trading window is not available.");
            return;
        }
        state.tradeWindow = state.tradeWindowFactory();
        if (!state.tradeWindow)
            return;
        PrepareWindow(state.tradeWindow, 104);
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() > 1)
            state.tradeWindow->setGeometry(screens.at(1)->geometry());
    }
    // Asked for again, the window comes to the front even when it is up already.
    state.tradeWindow->showMaximized();
    state.tradeWindow->raise();
    state.tradeWindow->activateWindow();
}

void CloseUserWindows()
{
    Registry& state = State();
    for (int id = 0; id < PanelIdCount; ++id) {
        QPointer<QWidget>& entry = state.cache[id];
        // A single-instance window kept by its class holds the user before's
        // state as much as any: it goes too, also when another window made it.
        QPointer<QWidget> kept = state.current[id] ? state.current[id]() : nullptr;
        delete entry.data();
        delete kept.data();
        entry = nullptr;
    }
    // Taken first: deleting one may make or forget another.
    std::vector<QPointer<QWidget>> kept;
    kept.swap(state.keptForUser);
    for (const QPointer<QWidget>& window : kept)
        delete window.data();
    if (state.tradeWindow) {
        LOG_INFO("The trading window of the user before is closed.");
        delete state.tradeWindow.data();
        state.tradeWindow = nullptr;
    }
    // His system messages go with his windows.
    SysInfoLog::ForgetUser();
}

void ResetPanelRegistryForTests()
{
    Registry& state = State();
    for (int id = 0; id < PanelIdCount; ++id) {
        if (!IsSingleInstance(id))
            delete state.cache[id].data();
        state.cache[id] = nullptr;
        state.factories[id] = nullptr;
        state.current[id] = nullptr;
    }
    // Their keepers hold guarded pointers: the next case gets new ones.
    std::vector<QPointer<QWidget>> kept;
    kept.swap(state.keptForUser);
    for (const QPointer<QWidget>& window : kept)
        delete window.data();
    delete state.tradeWindow.data();
    state.tradeWindow = nullptr;
    state.tradeWindowFactory = nullptr;
    state.tradingStarted = false;
}
