#pragma once

#include <QString>

// Highest stored numbers of OTC trades, pricing structures and terminations,
// read on a query of their own: the maximum as text, "0" when nothing is
// stored or the statement fails. They start the day sequences of new numbers.
QString GetMaxTransactionTradeId();
QString GetMaxStructureTradeId();
QString GetMaxSettlementId();
