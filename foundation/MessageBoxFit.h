#pragma once

class QMessageBox;

namespace Dialogs {

// Widens a message box so that the window manager's title bar shows its whole
// title (a narrow box with a long title reads "错误：无… 交易对手").
void FitTitle(QMessageBox& box);

} // namespace Dialogs
