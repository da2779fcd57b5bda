#include "pricing_ui/pricing_panel/PanelPricing.h"

#include "foundation/DateNumbers.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"

#include "app/DatabaseManager.h"
#include "app/HandedNumberWrite.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "pricing/params/TradeTerms.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "net/DispatchTargets.h"
#include "pricing_ui/PricingHooks.h"
#include "pricing_ui/pricing_panel/DialogBookParam.h"
#include "stores/SecuInfoManager.h"
#include "stores/SpotPrices.h"
#include "stores/UserBooks.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/ParamTableReader.h"
#include "pricing/params/StructureDictionary.h"
#include "pricing/params/TradeOTC.h"
#include "pricing_ui/pricing_panel/GreeksTable.h"
#include "pricing_ui/pricing_panel/ObservationEditor.h"
#include "pricing_ui/pricing_panel/ScenarioAnalysis.h"
#include "pricing_ui/pricing_panel/StructurePricing.h"
#include "pricing_ui/pricing_panel/StructureSave.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/params/TradeQuantity.h"
#include "app/RowTables.h"
#include "app/records/OtcTradeRecords.h"
#include "app/records/TransactionInfoRow.h"
#include "foundation/AppStyle.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "pricing_ui/pricing_panel/StructureValidation.h"
#include "stores/Calendar.h"
#include "stores/BusinessNumbers.h"
#include "stores/MarketCurves.h"
#include "products/PanelInputTradeOptionOTC.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/InitialPriceQuestion.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Why a price leg keeps its initial price: a level that is no list of numbers.
QString LevelsNotMovedText(const OptionStructure& leg, const QString& price)
{
    return QStringLiteral("%1的价格水平无法按期初价格%2换算，期初价格未改").arg(leg.PricingNo(), price);
}

QPushButton* Button(const QString& text, QObject* receiver, const char* slot)
{
    auto* button = new QPushButton(text);
    QObject::connect(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

} // namespace

QwtText ScaleDraw::label(double v) const
{
    if (defaultLabel)
        return QwtScaleDraw::label(v);
    // Whole numbers where the ticks are; a price axis near 6 has ticks 0.5 apart.
    return QwtText(QString::number(v, 'f', AxisLabelDecimals(scaleDiv().ticks(QwtScaleDiv::MajorTick))));
}

PanelPricing::PanelPricing()
{
    setWindowTitle(QStringLiteral("组合定价"));
    resize(1200, 900);
    SetupForm();
    xHook = [this](QPushButton* button) { HookXButton(button); };
    oHook = [this](QPushButton* button) { HookOButton(button); };
}

PanelPricing::~PanelPricing()
{
    delete comboSnowball;
}

void PanelPricing::HookXButton(QPushButton* button)
{
    connect(button, SIGNAL(clicked()), this, SLOT(on_pushButton_X_clicked()));
}

void PanelPricing::HookOButton(QPushButton* button)
{
    connect(button, SIGNAL(clicked()), this, SLOT(on_pushButton_O_clicked()));
}

void PanelPricing::SetupForm()
{
    const int actions = TableWidget_Popmenu::ExportAction | TableWidget_Popmenu::ExportToAction;
    tableParam = new TableWidget_Popmenu(actions, nullptr);
    tableGreeks = new TableWidget_Popmenu(actions, nullptr);
    tableGreeks->setMaximumHeight(350);
    tableScenario = new TableWidget_Popmenu(actions, nullptr);
    comboGroup = CreateProductCategoryCombo(true);
    comboStructure = CreateStructureTypeCombo();
    comboStructure->setMinimumWidth(90);
    comboStructure->setCurrentText(QStringLiteral("香草"));
    comboSource = CreateSourceCombo(false);
    comboSource->setEditable(true);
    comboSource->setMinimumWidth(80);
    comboSource->setCurrentText(QStringLiteral("Brennic估值"));
    comboSource->installEventFilter(this);
    comboSnowball = new QComboBox;
    datePricing = new QDateEdit(GetTodayDate());
    datePricing->setCalendarPopup(true);
    lineTradeNo = new QLineEdit;
    lineTradeNo->setMinimumWidth(100);
    lineLower = new QLineEdit(QStringLiteral("70"));
    lineUpper = new QLineEdit(QStringLiteral("130"));
    lineStep = new QLineEdit(QStringLiteral("10"));
    plot = new LegendCurve;
    plot->setMaximumHeight(800);
    plot->setAxisTitle(QwtPlot::yLeft, QStringLiteral("损益"));
    plot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("标的价格"));
    plot->setAxisScaleDraw(QwtPlot::yLeft, new ScaleDraw);
    plot->setAxisScaleDraw(QwtPlot::xBottom, new ScaleDraw);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(lineTradeNo);
    row1->addWidget(Button(QStringLiteral("加载"), this, SLOT(on_pushButton_load_clicked())));
    row1->addWidget(Button(QStringLiteral("保存"), this, SLOT(on_pushButton_save_clicked())));
    row1->addStretch();
    row1->addWidget(comboGroup);
    row1->addWidget(comboStructure);
    row1->addWidget(Button(QStringLiteral("添加"), this, SLOT(on_pushButton_add_clicked())));
    row1->addWidget(Button(QStringLiteral("清空"), this, SLOT(on_pushButton_clear_clicked())));

    auto* row2 = new QHBoxLayout;
    row2->addWidget(Button(QStringLiteral("复制簿记"), this, SLOT(on_pushButton_self_clicked())));
    row2->addWidget(Button(QStringLiteral("交易簿记"), this, SLOT(on_pushButton_book_trade_clicked())));
    row2->addWidget(Button(QStringLiteral("询价"), this, SLOT(on_pushButton_inquiry_clicked())));
    row2->addWidget(Button(QStringLiteral("存草稿"), this, SLOT(on_pushButton_save_draft_clicked())));
    row2->addStretch();
    row2->addWidget(Button(QStringLiteral("二维码"), this, SLOT(on_pushButton_QR_clicked())));
    QPushButton* calculator =
        Button(QStringLiteral("雪球专用计算器"), this, SLOT(on_pushButton_calculator_clicked()));
    calculator->setMaximumWidth(150);
    row2->addWidget(calculator);

    QPushButton* ask = Button(QStringLiteral("先问问Brennic估值"), this, SLOT(on_pushButton_ask_clicked()));
    // White on the plum fill hardly reads (about 2:1); the text takes whichever of black and white contrasts more.
    const QColor askFill(QStringLiteral("Plum"));
    ask->setStyleSheet(QStringLiteral("background-color:Plum;font-size:30;color:%1;").arg(ReadableTextOn(askFill).name()));
    QFont askFont(QStringLiteral("微软雅黑"));
    askFont.setPointSize(18);
    ask->setFont(askFont);
    QPushButton* tryCalc = Button(QStringLiteral("试算"), this, SLOT(on_pushButton_try_calc_clicked()));
    tryCalc->setMaximumWidth(150);
    auto* pricingRow = new QHBoxLayout;
    pricingRow->addWidget(ask);
    pricingRow->addWidget(comboSource);
    pricingRow->addWidget(datePricing);
    pricingRow->addWidget(Button(QStringLiteral("应用定价参数"), this, SLOT(on_pushButton_param_clicked())));
    pricingRow->addWidget(tryCalc);
    pricingRow->addStretch();
    // On a line of its own: several legs' terms would squeeze the row's controls.
    labelTerm = new QLabel;
    labelTerm->setObjectName(QStringLiteral("labelTerm"));
    labelTerm->setWordWrap(true);
    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addLayout(pricingRow);
    lowerLayout->addWidget(labelTerm);
    lowerLayout->addWidget(tableGreeks);
    auto* leftSplitter = new QSplitter(Qt::Vertical);
    leftSplitter->addWidget(tableParam);
    leftSplitter->addWidget(lower);
    leftSplitter->setSizes({500, 470});

    auto* left = new QVBoxLayout;
    left->addLayout(row1);
    left->addLayout(row2);
    left->addWidget(leftSplitter);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(QStringLiteral("价格范围(%):")));
    rangeRow->addWidget(lineLower);
    rangeRow->addWidget(new QLabel(QStringLiteral("-")));
    rangeRow->addWidget(lineUpper);
    rangeRow->addWidget(new QLabel(QStringLiteral("步长:")));
    rangeRow->addWidget(lineStep);
    rangeRow->addStretch();
    rangeRow->addWidget(Button(QStringLiteral("情景分析"), this, SLOT(on_pushButton_scenario_clicked())));
    auto* rightSplitter = new QSplitter(Qt::Vertical);
    rightSplitter->addWidget(tableScenario);
    rightSplitter->addWidget(plot);
    rightSplitter->setSizes({530, 470});
    auto* right = new QVBoxLayout;
    right->addLayout(rangeRow);
    right->addWidget(rightSplitter);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right);

    connect(comboGroup, SIGNAL(currentIndexChanged(int)), this, SLOT(on_combo_group_IndexChanged(int)));
    connect(tableParam, SIGNAL(itemDoubleClicked(QTableWidgetItem*)), this,
            SLOT(on_table_itemDoubleClicked(QTableWidgetItem*)));
    connect(tableParam, SIGNAL(itemChanged(QTableWidgetItem*)), this, SLOT(on_table_itemChanged(QTableWidgetItem*)));

    tableParam->setColumnCount(1);
    tableParam->setHorizontalHeaderLabels({QStringLiteral("参数名称")});
    tableParam->setColumnWidth(0, 150);
    tableParam->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    ResetGreeksTable({});
    tableScenario->setColumnCount(1);
    tableScenario->setHorizontalHeaderLabels({QStringLiteral("计算项")});
    tableScenario->setColumnWidth(0, 120);
}

void PanelPricing::GetLegs(std::vector<OptionStructure>& out) const
{
    if (tableParam->rowCount() == 0)
        return;
    out.clear();
    for (int column = 1; column < tableParam->columnCount(); ++column) {
        OptionStructure leg;
        ReadParamTableColumn(tableParam, leg, column);
        out.push_back(leg);
    }
}

void PanelPricing::ResetGreeksTable(const std::vector<OptionStructure>& legs)
{
    ::ResetGreeksTable(tableGreeks, static_cast<int>(legs.size()));
    if (labelTerm)
        labelTerm->clear();
}

void PanelPricing::ShowLegs(const std::vector<OptionStructure>& legs)
{
    FillParamTable(tableParam, legs, xHook, oHook);
}

namespace {

// A structure text may give its term ("期限,1Y") in place of its dates: the
// leg then starts today and ends a term later, as a user would enter it.
OptionStructure LegOfText(const QString& text)
{
    OptionStructure leg = ParseStructureText(text);
    if (leg.HasValue(QStringLiteral("期限")) &&
        (!leg.HasValue(QStringLiteral("起始日")) || !leg.HasValue(QStringLiteral("到期日"))))
        leg.NormalizeDates();
    return leg;
}

} // namespace

// A new structure replaces every leg: the scenario table and the payoff
// curves of the legs before are no answer for it.
bool PanelPricing::ImportStructureText(const QString& text)
{
    const std::vector<OptionStructure> legs{LegOfText(text)};
    ShowLegs(legs);
    ResetGreeksTable(legs);
    ClearScenario();
    return true;
}

bool PanelPricing::LoadLegsFromTexts(const std::vector<QString>& texts)
{
    std::vector<OptionStructure> legs;
    for (const QString& text : texts)
        legs.push_back(LegOfText(text));
    ShowLegs(legs);
    ResetGreeksTable(legs);
    ClearScenario();
    return true;
}

void PanelPricing::LoadTradeNo(const QString& tradeNo)
{
    lineTradeNo->setText(tradeNo);
    on_pushButton_load_clicked();
}

void PanelPricing::on_pushButton_add_clicked()
{
    const QString type = comboStructure->currentText().trimmed();
    OptionStructure leg;
    if (!InitOptionStructure(type, leg)) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("错误的期权类型:") + type);
        return;
    }
    // The catalogue's shared default leaves the structure open; the row that
    // tells a column's structure must name it.
    if (!leg.HasValue(QStringLiteral("结构")))
        leg.SetParam(QStringLiteral("结构"), type);
    DateNewLeg(leg, GetToday());
    StartAtSpot(leg);
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    legs.push_back(leg);
    ShowLegs(legs);
    unsavedNumbers.insert(leg.PricingNo());
    if (type == QStringLiteral("雪球"))
        comboSnowball->addItem(leg.PricingNo());
    ResetGreeksTable(legs);
}

void PanelPricing::RenumberLeg(int column, const QString& number)
{
    QString before;
    for (int row = 0; row < tableParam->rowCount(); ++row) {
        QWidget* cell = tableParam->cellWidget(row, column);
        if (auto* edit = cell ? cell->findChild<QLineEdit*>(QStringLiteral("sn")) : nullptr) {
            before = edit->text();
            edit->setText(number);
            break;
        }
    }
    const int snowball = before.isEmpty() ? -1 : comboSnowball->findText(before);
    if (snowball >= 0)
        comboSnowball->setItemText(snowball, number);
}

void PanelPricing::on_pushButton_load_clicked()
{
    const QString tradeNo = lineTradeNo->text();
    OptionStructure leg;
    bool read = true;
    if (!LoadOptionStructure(tradeNo, leg, &read)) {
        Dialogs::Critical(this, QStringLiteral("错误："),
                          (read ? QStringLiteral("不存在的结构：") : QStringLiteral("结构读取失败：")) + tradeNo);
        return;
    }
    // Rows booked without their 定价编号 (the demo's trades, imports) are the
    // trade's all the same: the window shows and reads back its number.
    if (!leg.HasValue(QStringLiteral("定价编号")))
        leg.SetTradeNo(tradeNo);
    leg.NormalizeDates();
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    legs.push_back(leg);
    ShowLegs(legs);
    ResetGreeksTable(legs);
}

void PanelPricing::on_pushButton_clear_clicked()
{
    tableParam->clearContents();
    tableParam->setRowCount(0);
    tableParam->setColumnCount(0);
    comboSnowball->clear();
    plot->ClearCurves();
    plot->replot();
    curves.clear();
}

void PanelPricing::on_combo_group_IndexChanged(int index)
{
    comboStructure->clear();
    QStringList names;
    if (index == 0)
        ListAllStructureNames(names);
    else if (index >= 1 && index <= 5)
        ListStructureNames(index, names);
    comboStructure->addItems(names);
}

bool PanelPricing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == comboSource && event->type() == QEvent::MouseButtonPress) {
        comboSource->clear();
        FillSourceCombo(comboSource);
    }
    return QWidget::eventFilter(watched, event);
}

void PanelPricing::on_table_itemDoubleClicked(QTableWidgetItem*)
{
    editing = true;
}

void PanelPricing::on_table_itemChanged(QTableWidgetItem* item)
{
    if (!editing)
        return;
    const int rows = tableParam->rowCount();
    // A hand-made change in the environment group leaves the source's values behind.
    if (rows > 6 && item->row() > rows - 6) {
        editing = false;
        SetCellText(tableParam, rows - 6, item->column(), QStringLiteral("-"));
    }
    editing = false;
    const QTableWidgetItem* label = tableParam->item(item->row(), 0);
    if (label && label->text() == QStringLiteral("标的物"))
        FollowUnderlyingPrice(item->row(), item->column());
}

void PanelPricing::FollowUnderlyingPrice(int underlyingRow, int column)
{
    const QTableWidgetItem* underlying = tableParam->item(underlyingRow, column);
    const int priceRow = FindRowByText(tableParam, 0, QStringLiteral("期初价格"));
    if (!underlying || priceRow < 0)
        return;
    const QString code = underlying->text().trimmed();
    const double spot = UnderlyingSpot(code);
    if (!std::isfinite(spot) || spot <= 0)
        return;
    const QTableWidgetItem* priceItem = tableParam->item(priceRow, column);
    const QString held = priceItem ? priceItem->text().trimmed() : QString();
    bool number = false;
    const double price = QString(held).remove(QLatin1Char(',')).toDouble(&number);
    if (number && price == spot)
        return;
    const QString spotText = StoredNumberText(spot);
    // A price the leg holds is another underlying's (or typed): kept only
    // when the user says so.
    OptionStructure leg;
    ReadParamTableColumn(tableParam, leg, column);
    const QStringList moved = MovedPriceLevels(leg);
    const QString question = QStringLiteral("标的物已改为%1，期初价格%2不是它的价格。\n改用%1的价格%3？")
                                 .arg(code, held, spotText) +
                             MovedLevelsLine(moved, spotText, held);
    if (number && Dialogs::Question(this, QStringLiteral("提示："), question, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::Yes) != QMessageBox::Yes)
        return;
    if (!MoveToInitialPrice(leg, spotText)) {
        Dialogs::Warning(this, QStringLiteral("提示："), LevelsNotMovedText(leg, spotText));
        return;
    }
    // The leg's own cells only: its other cells keep their widgets.
    QStringList changed = moved;
    changed << QStringLiteral("期初价格");
    for (const QString& name : changed) {
        const int row = FindRowByText(tableParam, 0, name);
        if (row >= 0)
            SetCellText(tableParam, row, column, leg.GetParam(name));
    }
}

namespace {

// A leg loaded from a booked trade carries the trade's number: a copy of it
// (another booking, a draft, an inquiry) goes under a number of its own, as
// the write under the booked one would be refused as a duplicate.
bool NamesBookedTrade(const PanelPricing& panel, const QString& number)
{
    return !panel.IsUnsavedNewNumber(number) && GetDatabase()
           && HandedNumberTaken(*GetDatabase(), {QStringLiteral("transaction_info")}, QStringLiteral("TradeID"),
                                number);
}

// A leg's product-type checks on its converted trade; false with the error.
bool CheckTrade(const Trade_OTC& trade, QString& error)
{
    const auto type = trade.values.find(2);
    if (type == trade.values.end() || std::isnan(type->second)) {
        error = QStringLiteral("无效的结构类型");
        return false;
    }
    if (type->second == 23)
        return CheckKnockOutCounts(trade, error) && CheckKnockInLevels(trade, error);
    if (type->second == 24)
        return CheckKnockInLevels(trade, error);
    return true;
}

} // namespace

bool PanelPricing::PrepareLegsToPrice(std::vector<OptionStructure>& legs, std::vector<Trade_OTC>& trades)
{
    trades.clear();
    for (OptionStructure& leg : legs) {
        const QString title = leg.PricingNo() + QStringLiteral("结构参数错误：");
        QString error;
        if (!ValidateStructure(leg, error, false)) {
            Dialogs::Critical(this, title, error);
            return false;
        }
        // Levels left in percent would be priced as prices: 103 for a knock-out on an index near 5,600.
        if (!leg.SetPriceMode(leg.GetParam(QStringLiteral("期初价格")), &error) && !error.isEmpty()) {
            Dialogs::Critical(this, title, QStringLiteral("百分比价格无法换算为价格：") + error);
            return false;
        }
        Trade_OTC trade;
        StructureToTrade(leg, trade);
        if (!CheckTrade(trade, error)) {
            Dialogs::Critical(this, QString::fromStdString(trade.tradeNo) + QStringLiteral("结构参数错误："), error);
            return false;
        }
        trades.push_back(trade);
    }
    return true;
}

void PanelPricing::on_pushButton_try_calc_clicked()
{
    if (tableParam->columnCount() <= 1)
        return;
    QFile::remove(QStringLiteral("PDE_Greeks.csv"));
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    std::vector<Trade_OTC> trades;
    if (!PrepareLegsToPrice(legs, trades)) {
        ForgetFigures(legs);
        return;
    }
    SetColumnsAlignment(tableGreeks, 1, tableGreeks->columnCount() - 1, Qt::AlignRight);
    std::vector<PositionRisk> perLeg;
    const PositionRisk total = PriceTrades(trades, &perLeg);
    const int lastRow = tableParam->rowCount() - 1;
    for (size_t j = 0; j < perLeg.size(); ++j) {
        const int column = static_cast<int>(j) + 1;
        WriteRiskColumn(perLeg[j], tableGreeks, 0, column);
        SetCellText(tableGreeks, 1, column, FixedOrDash(perLeg[j].delta, 4));
        const double percent = perLeg[j].value * 100 / trades[j].notional;
        SetCellText(tableParam, lastRow, column, FixedOrDash(percent, 2));
    }
    WriteRiskColumn(total, tableGreeks, 0, static_cast<int>(perLeg.size()) + 1);
    WidenColumnsToFit(tableGreeks);
    // Each leg's time to maturity beside its figures, with the basis it is counted on.
    QStringList terms;
    for (size_t j = 0; j < trades.size(); ++j)
        terms << (trades.size() == 1 ? QString() : QStringLiteral("期权%1 ").arg(j + 1)) + TermBasisText(trades[j]);
    labelTerm->setText(terms.join(QStringLiteral("  ")));
    LOG_INFO("on_pushButton_calc_clicked uses %d seconds.", static_cast<int>(QDateTime::currentSecsSinceEpoch() - start));
    TellUnpricedLegs(legs, trades);
}

int PanelPricing::PricingDate() const
{
    return DateToInt(datePricing->date());
}

void PanelPricing::TellUnpricedLegs(const std::vector<OptionStructure>& legs, const std::vector<Trade_OTC>& trades)
{
    const QString text = UnpricedLegsText(legs, trades, PricingDate());
    if (!text.isEmpty())
        Dialogs::Warning(this, QStringLiteral("缺少定价参数："), text);
}

void PanelPricing::ClearScenario()
{
    tableScenario->clearContents();
    tableScenario->setRowCount(0);
    tableScenario->setColumnCount(1);
    tableScenario->setHorizontalHeaderLabels({QStringLiteral("计算项")});
    plot->ClearCurves();
    plot->replot();
    curves.clear();
}

void PanelPricing::ForgetFigures(const std::vector<OptionStructure>& legs)
{
    ResetGreeksTable(legs);
    const int priceRow = tableParam->rowCount() - 1;
    for (int column = 1; priceRow >= 0 && column < tableParam->columnCount(); ++column)
        SetCellText(tableParam, priceRow, column, QStringLiteral("-"));
    for (int column = 1; column < tableScenario->columnCount(); ++column)
        for (int row = 0; row < tableScenario->rowCount(); ++row)
            SetCellText(tableScenario, row, column, QStringLiteral("-"));
    plot->ClearCurves();
    plot->replot();
    curves.clear();
}

int PanelPricing::ColumnOfSender(int* row)
{
    auto* button = qobject_cast<QPushButton*>(sender());
    QWidget* cell = button ? button->parentWidget() : nullptr;
    if (!cell)
        return -1;
    // The cell whose widget holds the button (its geometry is not settled
    // while the table has never been shown).
    for (int r = 0; r < tableParam->rowCount(); ++r) {
        for (int c = 0; c < tableParam->columnCount(); ++c) {
            if (tableParam->cellWidget(r, c) == cell) {
                if (row)
                    *row = r;
                return c;
            }
        }
    }
    Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("您未选择有效列"));
    return -1;
}

void PanelPricing::on_pushButton_param_clicked()
{
    const QString source = comboSource->currentText();
    const int date = DateToInt(datePricing->date());
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    QStringList missing;
    QStringList unread;  // curve tables whose read failed: no missing curve
    QStringList beyond;  // legs priced at a wing of the surface
    for (OptionStructure& leg : legs) {
        Trade_OTC trade;
        StructureToTrade(leg, trade);
        const auto found = leg.Params().find(QStringLiteral("标的物"));
        if (found == leg.Params().end())
            return;
        const QString underlying = found->second;
        // The parameters are looked up for the leg's underlying; an initial
        // price of another one would be carried beside them.
        const QString heldPrice = leg.GetParam(QStringLiteral("期初价格"));
        QString initialPrice = heldPrice;
        AskAboutOtherUnderlyingsPrice(this, leg.PricingNo(), underlying, initialPrice, MovedPriceLevels(leg), false);
        if (initialPrice != heldPrice && !MoveToInitialPrice(leg, initialPrice))
            Dialogs::Warning(this, QStringLiteral("提示："), LevelsNotMovedText(leg, initialPrice));
        const double moneyness = StrikeMoneyness(leg, -1);
        // The time the leg is priced at, on the curves' tenors: a one-year leg
        // reads the 1Y point.
        const double maturity = get_param(trade.values, ParamId::Maturity);
        const double term = std::isfinite(maturity) ? CurveTermDays(maturity) : -1;
        bool atWing = false;
        bool volatilityRead = false, dividendRead = false, riskFreeRead = false;
        const double volatility = GetVolatility(source, underlying, date, moneyness, term, &atWing, &volatilityRead);
        if (atWing && !std::isnan(volatility)) {
            beyond << QStringLiteral("%1:行权价%2%超出%3波动率曲面的行权价范围，取其边缘波动率%4")
                          .arg(leg.PricingNo(), QString::number(moneyness, 'f', 2), underlying,
                               QString::number(volatility, 'f', 4));
            LOG_WARN("%s: strike level %.2f%% of %s beyond the volatility surface, priced at its wing %.4f",
                     leg.PricingNo().toUtf8().constData(), moneyness, underlying.toUtf8().constData(),
                     volatility);
        }
        const double dividend = GetDividendRate(source, underlying, date, term, &dividendRead);
        const double riskFree = GetRiskFreeRate(source, date, term, &riskFreeRead);
        if (!volatilityRead)
            unread << QStringLiteral("波动率:%1,%2").arg(underlying).arg(date);
        if (!dividendRead)
            unread << QStringLiteral("分红率:%1,%2").arg(underlying).arg(date);
        if (!riskFreeRead)
            unread << QStringLiteral("无风险利率:%1").arg(date);
        if (volatilityRead && std::isnan(volatility))
            missing << QStringLiteral("波动率:%1,%2,%3%-%4")
                           .arg(underlying)
                           .arg(date)
                           .arg(static_cast<int>(moneyness))
                           .arg(QString::number(term, 'g'));
        if (dividendRead && std::isnan(dividend))
            missing << QStringLiteral("分红率:%1,%2").arg(underlying).arg(date);
        if (riskFreeRead && std::isnan(riskFree))
            missing << QStringLiteral("无风险利率:%1").arg(date);
        if (!std::isnan(volatility))
            leg.SetParam(QStringLiteral("波动率"), StoredNumberText(WithoutRoundingNoise(volatility)));
        if (!std::isnan(dividend))
            leg.SetParam(QStringLiteral("分红率"), StoredNumberText(WithoutRoundingNoise(dividend)));
        if (!std::isnan(riskFree))
            leg.SetParam(QStringLiteral("无风险利率"), StoredNumberText(WithoutRoundingNoise(riskFree)));
        leg.SetParam(QStringLiteral("定价环境"), source);
    }
    if (!unread.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："),
                          QStringLiteral("定价参数读取失败：\n") + unread.join(QLatin1Char('\n')));
        return;
    }
    if (!missing.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："),
                          QStringLiteral("未找到定价参数：\n") + missing.join(QLatin1Char('\n')));
        return;
    }
    ShowLegs(legs);
    if (!beyond.isEmpty())
        Dialogs::Warning(this, QStringLiteral("提示："), beyond.join(QLatin1Char('\n')));
}

void BookLegs(PanelPricing* panel, int external)
{
    std::vector<OptionStructure> legs;
    panel->GetLegs(legs);
    if (legs.empty()) {
        Dialogs::Information(panel, QStringLiteral("提示："), QStringLiteral("未获得有效的期权进行操作，请检查输入！"));
        return;
    }
    for (const OptionStructure& leg : legs) {
        QString error;
        if (!ValidateStructure(leg, error, true)) {
            Dialogs::Critical(panel, QStringLiteral("结构参数错误："), error);
            return;
        }
        // The levels are read in the leg's units, as 试算 reads them: a
        // percent knock-in of 75 is not compared with a price of 6.63.
        OptionStructure inPrices = leg;
        if (!inPrices.SetPriceMode(leg.GetParam(QStringLiteral("期初价格")), &error) && !error.isEmpty()) {
            Dialogs::Critical(panel, QStringLiteral("结构参数错误："),
                              QStringLiteral("百分比价格无法换算为价格：") + error);
            return;
        }
        Trade_OTC trade;
        StructureToTrade(inPrices, trade);
        if (!CheckTrade(trade, error)) {
            Dialogs::Critical(panel, QString::fromStdString(trade.tradeNo) + QStringLiteral("结构参数错误："), error);
            return;
        }
    }
    // A maturity the calendar closes (a default a year on may fall on a
    // Saturday) is booked only when the user says so.
    if (const Calendar* calendar = GetCalendar()) {
        QStringList closed;
        for (const OptionStructure& leg : legs) {
            const int maturity = leg.GetParam(QStringLiteral("到期日")).toInt();
            const int open = calendar->NextOrSameTradingDay(maturity);
            if (maturity > 0 && open > 0 && open != maturity)
                closed << QStringLiteral("%1：%2（下一交易日%3）").arg(leg.PricingNo()).arg(maturity).arg(open);
        }
        if (!closed.isEmpty() &&
            Dialogs::Question(panel, QStringLiteral("到期日"),
                              QStringLiteral("以下期权的到期日不是交易日：\n") + closed.join(QLatin1Char('\n')) +
                                  QStringLiteral("\n是否仍然簿记？"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    auto param = [](const OptionStructure& leg, const QString& name) {
        const auto it = leg.Params().find(name);
        return it == leg.Params().end() ? QString() : it->second;
    };
    for (size_t i = 0; i < legs.size(); ++i) {
        OptionStructure& leg = legs[i];
        // A copy goes under the leg's pricing number; once a copy of it is
        // booked, another copy is proposed a new number rather than the
        // booked one, which the write would refuse as a duplicate.
        bool copyRenumbered = false;
        if (external == 0 && NamesBookedTrade(*panel, leg.PricingNo())) {
            leg.SetTradeNo(NewPositionNo());
            copyRenumbered = true;
        }
        {
            DialogBookParam dialog(leg, external);
            Dialogs::Exec(&dialog);
        }
        if (!DialogBookParam::Accepted) {
            if (i + 1 == legs.size())
                return;
            if (Dialogs::Question(panel, QStringLiteral("提示:"), QStringLiteral("是否继续簿记剩下的期权？"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
                return;
            continue;
        }
        const unsigned book = DialogBookParam::BookAccount.trimmed().toUInt();
        if (book == 0) {
            Dialogs::Critical(panel, QStringLiteral("错误：无效的簿记帐户"), QStringLiteral("请先创建正确类型的簿记帐户！"));
            return;
        }
        // The book field takes any typed number: another user's book is refused.
        const QString foreign = BookingRefusal(DialogBookParam::BookAccount);
        if (!foreign.isEmpty()) {
            Dialogs::Critical(panel, QStringLiteral("错误：无效的簿记帐户"), foreign);
            return;
        }
        // A client's trade without its counterparty would be stored under "-".
        const QString refusal = external != 0 ? CounterpartyRefusal(DialogBookParam::Client) : QString();
        if (!refusal.isEmpty()) {
            Dialogs::Critical(panel, QStringLiteral("错误：无效的交易对手"), refusal);
            return;
        }
        // A price leg books the initial price the dialog settled on (its own,
        // or its underlying's when the user took that one, its levels with it).
        const QString settled = DialogBookParam::InitialPrice.trimmed();
        if (!IsPercentLeg(leg) && !settled.isEmpty()) {
            if (!DialogBookParam::TookUnderlyingsPrice) {
                leg.SetParam(QStringLiteral("期初价格"), settled);
            } else if (!MoveToInitialPrice(leg, settled)) {
                Dialogs::Critical(panel, QStringLiteral("错误："),
                                  LevelsNotMovedText(leg, settled) + QStringLiteral("，未簿记"));
                return;
            }
        }
        if (!std::isnan(DialogBookParam::Premium))
            leg.SetParam(QStringLiteral("权利金"), StoredNumberText(DialogBookParam::Premium));
        if (DialogBookParam::Notional != QStringLiteral("-"))
            leg.SetParam(QStringLiteral("名义本金"), DialogBookParam::Notional);
        leg.SetTradeNo(DialogBookParam::TradeNo);
        // A percent premium that cannot become an amount would be booked as
        // the raw percent.
        QString unconverted;
        if (!leg.Prepare(DialogBookParam::InitialPrice, &unconverted)) {
            Dialogs::Critical(panel, QStringLiteral("错误："),
                              leg.PricingNo() + QStringLiteral("的权利金或价格水平无法换算为金额，未簿记：") +
                                  unconverted);
            return;
        }
        // A number made for this booking and left as made may have been
        // booked by another desk meanwhile: the trade then takes the next.
        // A copy booking goes under the leg's pricing number: one this window
        // made and never stored may be another desk's meanwhile, and its rows
        // were written over; it takes the next pricing number instead.
        const QString pricingNo = leg.PricingNo();
        const bool newPricingNo = external == 0 && (copyRenumbered || panel->IsUnsavedNewNumber(pricingNo));
        const QString handed = newPricingNo ? pricingNo : DialogBookParam::HandedTradeNo;
        const bool madeHere =
            newPricingNo || (external != 0 && !handed.isEmpty() && DialogBookParam::TradeNo == handed);
        const int code =
            madeHere ? leg.BookTradeUnderNewNumber(external, book, DialogBookParam::Client,
                                                   newPricingNo ? &NewPositionNo : &NewTradeNo)
                     : leg.BookTrade(external, book, DialogBookParam::Client);
        // A booking that failed is not reported as a trade; one whose commit
        // reply was lost is neither.
        if (code == OptionStructure::BookOutcomeUnknown)
            return;  // its box is shown
        if (code < 0) {
            Dialogs::Critical(panel, QStringLiteral("错误："),
                              leg.PricingNo() + QStringLiteral("簿记失败：%1").arg(code));
            return;
        }
        if (newPricingNo && !copyRenumbered) {
            panel->MarkNumberSaved(handed);
            if (leg.PricingNo() != handed)
                panel->RenumberLeg(static_cast<int>(i) + 1, leg.PricingNo());
        }
        if (madeHere && leg.PricingNo() != handed)
            Dialogs::Information(panel, QStringLiteral("提示："),
                                 (newPricingNo ? QStringLiteral("定价编号%1已被占用，已簿记为%2")
                                               : QStringLiteral("成交编号%1已被占用，已簿记为%2"))
                                     .arg(handed, leg.PricingNo()));
        emit panel->SigStructure(leg.PricingNo(), param(leg, QStringLiteral("结构")), param(leg, QStringLiteral("标的物")),
                                 QString::number(book));
        // Each booking names what it booked and where the desk finds it: a copy
        // in the desk hedge panel, a client's trade in the risk monitor.
        QString text;
        if (external == 0)
            text = DispatchTargets::GetHedgeManager(0)
                       ? QStringLiteral("请在对冲交易台重新加载：") + QString::number(book) +
                             QStringLiteral("查看结构") + leg.PricingNo()
                       : QStringLiteral("对冲交易台未启动，") + leg.PricingNo() + QStringLiteral("已保存为自对冲");
        else
            text = DispatchTargets::GetHedgeManager(1)
                       ? QStringLiteral("请在风险监控重新加载：") + QString::number(book) +
                             QStringLiteral("查看成交") + leg.PricingNo()
                       : QStringLiteral("风险监控未启动，") + leg.PricingNo() + QStringLiteral("已保存为客户交易");
        Dialogs::Information(panel, QStringLiteral("提示："), text);
    }
}

void PanelPricing::on_pushButton_book_trade_clicked()
{
    BookLegs(this, 1);
}

void PanelPricing::on_pushButton_self_clicked()
{
    BookLegs(this, 0);
}

void PanelPricing::PrepareScenarioTable(int levels)
{
    static const char* const kLabels[] = {"理论价格", "PNL", "Delta_Std", "Delta数量", "Delta%1UDR金额",
                                          "Gamma数量", "Gamma%1UDR金额", "Vega%1", "Theta1D", "Rho"};
    ::ResetTable(tableScenario, 10, levels + 1);
    SetColumnsAlignment(tableScenario, 1, levels, Qt::AlignRight);
    for (int row = 0; row < 10; ++row)
        SetCellText(tableScenario, row, 0, QString::fromUtf8(kLabels[row]));
    // The names read whole whether or not the figures follow.
    WidenColumnsToFit(tableScenario);
}

void PanelPricing::on_pushButton_scenario_clicked()
{
    const double lower = lineLower->text().toDouble();
    const double upper = lineUpper->text().toDouble();
    const double step = lineStep->text().toDouble();
    int n = 0;
    if (!ScenarioLevelCount(lower, upper, step, n)) {
        // Refused: no table or payoff of an earlier analysis stays as if it were this one's.
        ClearScenario();
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("请输入有效参数！"));
        return;
    }
    lineUpper->setText(QString::number(lower + n * step, 'g', 6));
    PrepareScenarioTable(n);
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    if (legs.empty()) {
        ClearScenario();
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("没有期权结构：请先添加或载入一个结构再做情景分析。"));
        return;
    }
    // As "试算": levels given in percent become prices of the initial price;
    // a leg that cannot be converted is refused, not priced with its percents.
    std::vector<Trade_OTC> trades;
    if (!PrepareLegsToPrice(legs, trades)) {
        ForgetFigures(legs);
        return;
    }
    bool drawCurve = true;
    for (const OptionStructure& leg : legs)
        if (leg.GetParam(QStringLiteral("结构")) == QStringLiteral("区间累计")) {
            Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("暂不支持绘制包含区间累计的到期收益图"));
            drawCurve = false;
        }
    ScenarioEvaluator evaluator;
    for (const Trade_OTC& trade : trades)
        evaluator.Add(trade);
    evaluator.BuildSolvers();
    std::vector<PositionRisk> records(n);
    for (int i = 0; i < n; ++i)
        evaluator.EvaluateAt(lower + i * step, records[i]);
    // P&L against the structure at its initial price, whether or not 100% is a level.
    PositionRisk atStart;
    evaluator.EvaluateAt(100, atStart);
    QStringList headers{QStringLiteral("计算项")};
    for (int k = 1; k <= n; ++k) {
        const PositionRisk& r = records[k - 1];
        headers << QString::number(lower + (k - 1) * step, 'g', 6) + QLatin1Char('%');
        WriteRiskColumn(r, tableScenario, 1, k);
        if (legs.size() == 1)
            SetCellText(tableScenario, 2, k, NumberTextOrDash(r.delta));
        SetCellText(tableScenario, 1, k, FormatThousands(r.value - atStart.value, 2));
    }
    tableScenario->setHorizontalHeaderLabels(headers);
    // Amounts of millions do not fit the default width: cut, they read "1,…".
    WidenColumnsToFit(tableScenario);
    if (drawCurve)
        DrawPayoff(legs, trades, lower, lower + n * step);
    TellUnpricedLegs(legs, trades);
}

void PanelPricing::DrawPayoff(const std::vector<OptionStructure>& legs, const std::vector<Trade_OTC>& trades,
                              double lower, double upper)
{
    std::set<double> levels;
    for (const OptionStructure& leg : legs)
        leg.CollectPriceLevels(levels);
    if (levels.empty()) {
        LOG_ERROR("NOT found price param in all structure");
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("结构中没有价格参数，无法绘制到期收益图。"));
        return;
    }
    // The chart spans the table's levels; a leg without an initial price (or
    // an empty range) falls back to the span around its price levels.
    double lo = *levels.begin() * 0.8;
    double hi = *levels.rbegin() * 1.2;
    const double initial = trades.empty() ? 0 : trades.front().initialPrice;
    if (std::isfinite(initial) && initial > 0 && upper > lower) {
        lo = initial * lower * 0.01;
        hi = initial * upper * 0.01;
    }
    constexpr int kPoints = 2000;
    std::vector<double> x, y;
    x.reserve(kPoints);
    y.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double level = lo + (hi - lo) / kPoints * i;
        double payoff = 0;
        for (size_t j = 0; j < trades.size(); ++j) {
            const double direction = legs[j].GetParam(QStringLiteral("交易")) == QStringLiteral("买") ? 1 : -1;
            payoff += PayoffAtMaturity(trades[j], level) * direction;
        }
        // A payoff that a missing parameter leaves undefined is not drawn: one
        // such point would keep the chart's axes from fitting the curve.
        if (!std::isfinite(payoff))
            continue;
        x.push_back(level);
        y.push_back(payoff);
    }
    unsigned k = 0;
    const QString name = NextCurveName(curves, &k);
    const int index = plot->AddCurve(name.toUtf8().toStdString(), GetSeriesColor(k), Qt::SolidLine);
    plot->SetCurveSamples(index, x.data(), y.data(), static_cast<int>(x.size()));
    plot->replot();
    std::vector<QString> numbers;
    for (const OptionStructure& leg : legs)
        numbers.push_back(leg.PricingNo());
    curves[name] = numbers;
}

bool PanelPricing::OneLeg(std::vector<OptionStructure>& legs)
{
    GetLegs(legs);
    if (legs.empty()) {
        Dialogs::Critical(this, QString(), QStringLiteral("无有效的期权结构供保存!"));
        return false;
    }
    if (legs.size() > 1) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("请仅保留一个期权进行操作。"));
        return false;
    }
    return true;
}

void PanelPricing::on_pushButton_save_clicked()
{
    std::vector<OptionStructure> legs;
    if (!OneLeg(legs))
        return;
    const OptionStructure& leg = legs.front();
    const QString number = leg.PricingNo();
    QString error;
    if (!ValidateStructure(leg, error, true)) {
        Dialogs::Critical(this, QStringLiteral("结构参数错误："), number + error);
        return;
    }
    // Saving writes over a stored trade; a number with nothing stored is no
    // trade, and what is stored under a number this window made and never
    // stored is another desk's.
    if (IsUnsavedNewNumber(number)) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("不存在的结构：") + number);
        return;
    }
    // The stored leg and the booked row are read before anything is written:
    // a read that fails saves nothing (never the model's premium in place of
    // the booked one) and says so.
    OptionStructureTierTable storedRows;
    OptionStructureTable booked;
    StoredTerms storedTerms;
    if (!storedRows.Load(QStringLiteral("option_structure_tier"), QLatin1String("where TradeID =") + SqlLiteral(number)) ||
        !booked.Query(QStringLiteral("select * from option_structure") +
                      BuildWhereClause({number}, {QStringLiteral("TradeID")}) + QLatin1Char(';')) ||
        !ReadStoredTerms(number, storedTerms)) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("未能读取已簿记的交易，未保存：") + number);
        return;
    }
    if (storedRows.empty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("不存在的结构：") + number);
        return;
    }
    OptionStructure stored;
    stored.SetPricingNo(number);
    for (const OptionStructureTierRow& row : storedRows)
        stored.AddParam(row.ParamName, row.ParamValue);
    DatabaseManager* db = GetDatabase();
    const QString what = QStringLiteral("of a structure save");
    if (!db) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("无法开始保存：数据库不可用"));
        return;
    }
    if (!db->Transaction()) {
        ShowBeginFailure(*db, what, this);
        return;
    }
    auto fail = [&](const QString& title, const QString& text) {
        RollBackGroup(*db);
        Dialogs::Critical(this, title, text);
    };
    for (const auto& [name, value] : leg.Params()) {
        // The terms are the terms writer's.
        if (IsTradeTermsParam(name))
            continue;
        if (UpdateOptionStructureParam(number, name, value) != 0) {
            fail(windowTitle(), QStringLiteral("更新‘") + name + QStringLiteral("’失败"));
            return;
        }
    }
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    trade.values[5] = trade.initialPrice;
    PricingResult result;
    if (price_product(trade.values, trade.series, result, -1.0, -1.0, false) != 0) {
        fail(QStringLiteral("错误："), QStringLiteral("无法完成定价！"));
        return;
    }
    const double quantity = TradeQuantity(trade.notional, trade.initialPrice, trade.underlying);
    const SavedPremium premium = PremiumToSave(leg, stored, booked.empty() ? nullptr : &booked.front(), quantity,
                                               TradeModelValue(result.price, trade.notional, trade.initialPrice,
                                                               trade.underlying));
    TradeTerms given;
    given.notional = trade.notional;
    given.initialPrice = trade.initialPrice;
    given.underlying = trade.underlying;
    given.premium = premium.initialValue;
    given.strike = LegStrikePrice(leg);
    given.percentLeg = IsPercentLeg(leg);
    const TermsFigures figures = CountTradeTerms(given, storedTerms);
    if (!figures.refusal.isEmpty()) {
        fail(QStringLiteral("错误："), figures.refusal + QStringLiteral("，未保存：") + number);
        return;
    }
    if (!WriteTradeTerms(number, figures)) {
        fail(windowTitle(), QStringLiteral("更新‘期初价格’失败"));
        return;
    }
    // The strike and the notional are the terms writer's alone.
    if (!UpdateOptionStructureVolatility(number, get_param(trade.values, 7))) {
        fail(windowTitle(), QStringLiteral("更新‘波动率’失败"));
        return;
    }
    if (!UpdateTransactionTerms(number, trade.startDate, trade.endDate,
                                QString::fromLatin1(GetSecuCode(trade.underlying)))) {
        fail(windowTitle(), QStringLiteral("更新‘交易条款’失败"));
        return;
    }
    TransactionInfoRow terms;
    trade.FillTransactionInfo(terms);
    if (!UpdateBookedLegTexts(number, leg.GetParam(QStringLiteral("结构")), terms.UndrlygAssetTradgPlc,
                              leg.GetParam(QStringLiteral("交易")), trade.endDate)) {
        fail(windowTitle(), QStringLiteral("更新‘交易条款’失败"));
        return;
    }
    const CommitResult commit = CommitOrRollBack(*db, what);
    if (commit.Unknown()) {
        ShowOutcomeUnknownNotice(number, this);
        return;
    }
    if (!commit.Stored()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("保存失败：") + number);
        return;
    }
    const QString change = PremiumChangeText(premium);
    Dialogs::Information(this, windowTitle(),
                         QStringLiteral("保存成功：%1").arg(number) + (change.isEmpty() ? QString() : QLatin1Char('\n') + change));
}

void PanelPricing::on_pushButton_save_draft_clicked()
{
    std::vector<OptionStructure> legs;
    if (!OneLeg(legs))
        return;
    OptionStructure& leg = legs.front();
    // A booked trade's leg is drafted under a number of its own; the window
    // keeps the trade's.
    const QString shown = leg.PricingNo();
    const bool booked = NamesBookedTrade(*this, shown);
    if (booked)
        leg.SetTradeNo(NewPositionNo());
    // A number this window made and never stored that another desk stored
    // meanwhile is taken: the draft goes under the next pricing number.
    const QString handed = leg.PricingNo();
    const bool newNumber = IsUnsavedNewNumber(handed);
    DatabaseManager* db = GetDatabase();
    if (!db) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("保存失败：") + handed);
        return;
    }
    // A draft is written whole or not at all; its rows are inserted, so a
    // number stored meanwhile by another desk is refused, never replaced.
    HandedNumberWrite write{QStringLiteral("of a draft"), {QStringLiteral("option_structure_tier")},
                            QStringLiteral("TradeID"), [&leg] { return leg.PricingNo(); },
                            [&leg] { return leg.TierRowsSql(false, false); }};
    if (newNumber || booked)
        write.takeNext = [&leg] { leg.SetTradeNo(NewPositionNo()); };
    write.parent = this;
    write.takenNamesNumber = true;
    const bool saved = WriteRecordUnderHandedNumber(*db, write) == HandedWriteResult::Written;
    if (!saved)
        return;
    if (booked) {
        Dialogs::Information(this, QStringLiteral("提示："),
                             QStringLiteral("%1为已簿记交易，草稿已保存为%2").arg(shown, leg.PricingNo()));
        return;
    }
    if (newNumber) {
        MarkNumberSaved(handed);
        if (leg.PricingNo() != handed) {
            RenumberLeg(1, leg.PricingNo());
            Dialogs::Information(this, QStringLiteral("提示："),
                                 QStringLiteral("定价编号%1已被占用，已保存为%2").arg(handed, leg.PricingNo()));
        }
    }
    Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("已保存！"));
}

void PanelPricing::on_pushButton_QR_clicked()
{
    std::vector<OptionStructure> legs;
    if (OneLeg(legs))
        PricingHooks::ShowQrText(QrText(legs.front()));
}

void PanelPricing::on_pushButton_inquiry_clicked()
{
    std::vector<OptionStructure> legs;
    if (!OneLeg(legs))
        return;
    // A booked trade's leg is asked about under a number of its own.
    if (NamesBookedTrade(*this, legs.front().PricingNo()))
        legs.front().SetTradeNo(NewPositionNo());
    PricingHooks::InquireLeg(legs.front());
}

void PanelPricing::on_pushButton_ask_clicked()
{
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    if (legs.empty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("无有效的期权结构供保存!"));
        return;
    }
    std::vector<QString> texts;
    for (const OptionStructure& leg : legs) {
        const QString text = ChatText(leg);
        if (!text.trimmed().isEmpty())
            texts.push_back(text);
    }
    PricingHooks::SendChatTexts(QStringLiteral("Brennic估值"), texts);
}

void PanelPricing::on_pushButton_X_clicked()
{
    if (Dialogs::Question(this, QStringLiteral("提示:"), QStringLiteral("是否删除当前列？"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const int column = ColumnOfSender(nullptr);
    if (column < 0)
        return;
    QString number;
    if (QWidget* cell = tableParam->cellWidget(0, column))
        if (auto* edit = cell->findChild<QLineEdit*>(QStringLiteral("sn")))
            number = edit->text();
    for (auto it = curves.begin(); it != curves.end();) {
        if (std::find(it->second.begin(), it->second.end(), number) != it->second.end()) {
            plot->RemoveCurve(it->first);
            it = curves.erase(it);
        } else {
            ++it;
        }
    }
    plot->replot();
    tableParam->removeColumn(column);
    // The total must not keep the dropped leg.
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    ResetGreeksTable(legs);
}

void PanelPricing::on_pushButton_O_clicked()
{
    ::OpenObservationEditor(tableParam, ColumnOfSender(nullptr), 0);
}

void PanelPricing::on_pushButton_calculator_clicked()
{
    // The snowball on screen: the one the snowball list names when it is
    // there, else the first shown (a loaded one too). None: it is said here and
    // the calculator does not open, rather than show another trade's figures
    // as this one's.
    const QString number = comboSnowball->currentText();
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    const OptionStructure* shown = nullptr;
    for (const OptionStructure& leg : legs) {
        if (leg.GetParam(QStringLiteral("结构")) != QStringLiteral("雪球"))
            continue;
        if (!shown || leg.PricingNo() == number)
            shown = &leg;
    }
    if (!shown) {
        Dialogs::Information(this, QStringLiteral("提示："),
                             QStringLiteral("组合定价中没有雪球结构，计算器未载入任何期权"));
        return;
    }
    DialogCalculatorPDE* calculator = DialogCalculatorPDE::GetOrCreate();
    calculator->show();
    calculator->raise();
    calculator->setFocus(Qt::OtherFocusReason);
    calculator->LoadStructure(*shown);
}

void PanelPricing::on_pushButton_supply_clicked()
{
    std::vector<OptionStructure> legs;
    GetLegs(legs);
    if (legs.size() >= 2) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("请仅保留一个期权进行操作。"));
        return;
    }
    PanelInputTradeOptionOTC* entry = PanelInputTradeOptionOTC::Instance();
    if (!legs.empty())
        entry->LoadProduct(legs.front());
    entry->show();
    entry->raise();
}
