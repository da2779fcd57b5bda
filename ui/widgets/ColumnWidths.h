#pragma once

class QTableWidget;

// Widens each shown column to what its header title and its cells' texts need,
// so that neither is cut short; a column never gets narrower than it is. The
// widths a window sets stay the least a column gets.
void WidenColumnsToFit(QTableWidget* table);
