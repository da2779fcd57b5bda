#pragma once

// Registers the OTC trade and product windows with the panel registry and installs the hooks
// through which other subsystems reach them. Called once by main at start,
// before any panel is opened.
void RegisterProductPanels();
