#pragma once

class QComboBox;

// Fixed choice lists shared by the account, reference-data, pricing, product
// and market-data windows. Each call returns a new box without parent (the
// caller's layout, form or cell owns it); items are texts only, the box is not
// editable and the first item is current. The order is part of the interface:
// callers read the chosen position as a number (structure category, data
// format), so never reorder.

QComboBox* CreateAccountPurposeCombo(bool withBlank);
QComboBox* CreateSecurityTypeCombo();
QComboBox* CreateCounterTypeCombo();
QComboBox* CreateExchangeAbbrCombo();
// Position 0 (blank) is all categories, 1 to 5 the catalogue's categories.
QComboBox* CreateProductCategoryCombo(bool withBlank);
QComboBox* CreateProductStateCombo();
QComboBox* CreateDataFormatCombo(bool withBlank);
