#pragma once

#include <functional>

class QString;
class QWidget;
struct PanelEntry;

// Every function window (panel) is reached by its panel id (0..139) or by one
// of its names. Each window is made once, without parent, kept for the whole
// run and handed out again; closing a window only hides it. GUI thread only.
//
// The ui library does not link the subsystems that own the windows, so each
// subsystem registers how to build its windows at start. The registry keeps
// its own rules on top: caching, rebuilding 29 and 124 on every request, the
// trading window before 101-105 and 107, and 105 maximised.

constexpr int PanelIdCount = 140;

// `make` builds a new window (or, for the single-instance ids 82, 84, 133 and
// 136, returns the class's one instance). An empty function removes the entry.
void RegisterPanelFactory(int panelId, std::function<QWidget*()> make);
// A single-instance window is made by other windows too (a leg handed to the
// calculator or to the trade entry, an inquiry from the pricing panel), not
// only through the registry. `current` answers the class's window when one
// exists, null when none, and makes none: a change of user deletes it
// wherever it was made. An empty function removes the entry.
void RegisterSingleInstanceWindow(int panelId, std::function<QWidget*()> current);
// A window made once and kept outside the registry (by a hook or by a button
// of another window) is the user's as much: a change of user deletes it, and
// whoever keeps it makes it again on the next request (so it keeps it in a
// guarded pointer). Answers `window`; null is let through.
QWidget* KeepUntilUserChanges(QWidget* window);
// Builds the one trading window (called at most once while it lives).
void SetTradeWindowFactory(std::function<QWidget*()> make);

// The cached window of an id, made on first use. Null for an id outside
// 0..139 (after a critical box), an id without a window, and 104.
QWidget* GetPanel(int panelId);
// A new window of an id; does not look at or fill the cache.
QWidget* CreatePanel(int panelId);
// GetPanel, then show, raise and focus a window that exists.
void OpenPanel(int panelId);

// Name look-ups, byte for byte on the GBK form of the name.
int GetPanelId(const QString& name);                  // 0 for an unknown name
const PanelEntry* FindPanelId(const QString& name);   // null for an unknown name
QWidget* GetPanelByName(const QString& name);
// An unknown name is ignored.
void OpenPanelByName(const QString& name);

// Starts trading once per run and shows the one trading window maximised.
void ShowTradeWindow();

// A change of user: the windows shown to the user before are his. Every
// window the registry made is deleted (a request makes it again, for the
// user now logged in), the trading window with its docks as well, and so is
// each single-instance window wherever it was made (its class makes the next
// one), and each window kept until the user changes. Factories and the
// trading start stay.
void CloseUserWindows();

// Deletes the windows the registry owns and those kept until the user
// changes, forgets the trading window, the trading start and every registered
// factory. For tests only.
void ResetPanelRegistryForTests();
