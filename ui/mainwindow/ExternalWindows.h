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

// Shows the one snowball comparison window of the process, made on the first
// call and kept until the process ends.
void ShowSnowballCompare();
