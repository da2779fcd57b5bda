#pragma once

// Registers the function windows that the ui library itself owns with the
// panel registry. Called once at start, before any panel is opened.
void RegisterUiPanels();
