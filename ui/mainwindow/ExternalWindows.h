#pragma once

#include <functional>

class QDialog;
class QWidget;

// Windows of subsystems that the user interface does not link. Each owning
// subsystem installs its factory once at start; until then the operations
// below log that the window is not available and do nothing else.

// DialogMyInfo: the logged-in user's own profile.
void SetMyInfoDialogFactory(std::function<QDialog*()> make);
// DialogAccountManager: physical, user and book accounts.
void SetAccountManagerDialogFactory(std::function<QDialog*()> make);
// PanelSnowballCompare: snowball quote comparison (a parentless window).
void SetSnowballCompareFactory(std::function<QWidget*()> make);

// Each runs a new dialog modally and deletes it when it closes.
void RunMyInfoDialog();
void RunAccountManagerDialog();

// DialogPortfolioPerformance: performance of portfolios and products, run
// modally (and deleted) by the portfolio tree.
void SetPortfolioPerformanceDialogFactory(std::function<QDialog*()> make);
void RunPortfolioPerformanceDialog();

// The book picker of the product dialog: runs the book list modally and
// answers the trade account of the book chosen, 0 when none (or no picker).
void SetBookPicker(std::function<int()> pick);
int PickBookAccount();

// Shows the one snowball comparison window, made on the first call and kept
// until the user changes.
void ShowSnowballCompare();

// Reached from the main window's actions.
// "数据初始化查看": runs the opening-day data dialog (DialogOpenDisk) modally.
void SetOpenDiskDialogHook(std::function<void()> run);
// "二维码": makes the QR-code panel (PanelQRCode, no parent); the main window
// makes it once and shows the same panel afterwards.
void SetQRCodePanelFactory(std::function<QWidget*()> make);
// "估值数据配置": makes the data-source configuration dialog (DialogDataConfig,
// no parent) once; `loadSources` (DialogDataConfig::LoadSources) runs on it
// before every showing.
void SetDataConfigDialogHooks(std::function<QWidget*()> make, std::function<void(QWidget*)> loadSources);

namespace MainWindowHooks {
// What the main window's slots call; each false (and logged) without a hook.
bool RunOpenDisk();
// The one panel or dialog, made on first use and kept until the user changes;
// null without a hook.
QWidget* QRCodePanel();
QWidget* DataConfigDialog();
void LoadDataSources(QWidget* dialog);
} // namespace MainWindowHooks
