#pragma once

#include <functional>

class QWidget;

// Windows of subsystems that sit above the user-interface library, reached
// from the main window's actions. The owning subsystem installs its hook at
// start; without it the action logs one line that the window is not available
// and does nothing else. (The own-profile dialog of "用户信息" comes through
// ui/mainwindow/ExternalWindows.h, shared with the quick-button panel.)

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
// The one panel or dialog of the process, made on first use; null without a hook.
QWidget* QRCodePanel();
QWidget* DataConfigDialog();
void LoadDataSources(QWidget* dialog);
} // namespace MainWindowHooks
