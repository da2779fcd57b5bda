#pragma once

// Registers the reference-data windows with the panel registry and installs the hooks
// through which other subsystems reach them. Called once by main at start,
// before any panel is opened.
void RegisterRefDataPanels();
