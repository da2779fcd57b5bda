#pragma once

class QTableWidget;

// The schedule editor over one leg column of a parameter table; an accepted
// schedule goes back into the column's dates, observations, barriers and
// coupons. mode 0 the pricing layout, 1 the trade lists' layout.
void OpenObservationEditor(QTableWidget* table, int column, int mode);
