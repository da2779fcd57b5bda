#pragma once

// Lets the login dialog open the registration / retrieve-password dialog and
// the change-password dialog (modal, through the dialog seam). Called once
// before the login dialog is shown.
void InstallPasswordDialogs();
