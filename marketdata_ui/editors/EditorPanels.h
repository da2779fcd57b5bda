#pragma once

// Registers the market-data editors (daily quotes, curves, correlation,
// vanilla values) with the panel registry.
void RegisterMarketDataEditorPanels();
