#pragma once

// Registers the structured-product pricing windows with the panel registry and installs the hooks
// through which other subsystems reach them. Called once by main at start,
// before any panel is opened.
void RegisterPricingUiPanels();
