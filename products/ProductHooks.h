#pragma once

#include <QString>

#include <functional>
#include <vector>

class OptionStructure;
class QObject;
class QPushButton;
class QTableWidget;

// What the trade windows need from the structured-product pricing tools,
// which link this library (never the reverse). The pricing tools install
// these at start; until then an operation leaves its table as it is and logs
// which hook is missing.
namespace ProductHooks {

// Receives a cell button that the parameter table made.
using ButtonConnector = std::function<void(QPushButton*)>;
using FillParamTableFn = std::function<void(QTableWidget* table, const std::vector<OptionStructure>& legs,
                                            const ButtonConnector& onX, const ButtonConnector& onO)>;
using OpenObservationEditorFn = std::function<void(QTableWidget* table, int column, bool tableOnly)>;
using LoadTradeNoFn = std::function<void(const QString& tradeNo)>;

void SetFillParamTable(FillParamTableFn fill);
void SetOpenObservationEditor(OpenObservationEditorFn open);
// The pricing window: shows it with the legs of a trade number loaded.
void SetPricingLoadTradeNo(LoadTradeNoFn load);

// The pricing window kept for a new structure of a product: shows and raises it.
void SetShowPricingPanel(std::function<void()> show);
// False (logged) without a pricing window.
bool ShowPricingPanel();

// Rebuilds the parameter table with one column per leg; the connectors get
// the "X" button of each leg's pricing number and the "*" button of its
// observation dates.
void FillParamTable(QTableWidget* table, const std::vector<OptionStructure>& legs,
                    const ButtonConnector& onX = {}, const ButtonConnector& onO = {});
// The schedule editor over one leg column of a parameter table.
void OpenObservationEditor(QTableWidget* table, int column, bool tableOnly);
// False (logged) without a pricing window.
bool PricingLoadTradeNo(const QString& tradeNo);

} // namespace ProductHooks

// The button's clicked() to the receiver's slot on_pushButton_X_clicked() or
// on_pushButton_O_clicked().
void ConnectButtonToX(QObject* receiver, QPushButton* button);
void ConnectButtonToO(QObject* receiver, QPushButton* button);
