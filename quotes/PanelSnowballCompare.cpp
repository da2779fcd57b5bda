/*
 * Loads snowball quotes or a product series into one table, has a calculator solve each entry as a
 * trade, and plots the volatilities that come back. A compare slot rebuilds the samples, starts
 * the calculator and returns without waiting for results. When the batch ends, the callback emits
 * a signal with the batch number, and SlotNotifyCalced copies the results into the samples by key
 * and redraws. The calculator, the samples and the batch number therefore always change together
 * when a new run begins. A list has to be queried before it can be compared.
 */
#include "quotes/PanelSnowballCompare.h"

#include "app/Facade.h"
#include "foundation/AppStyle.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/Calculator_SnowballIV.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/TradeOTC.h"
#include "quotes/QuoteTables.h"
#include "stores/Calendar.h"
#include "ui/widgets/SmallWidgets.h"
#include "ui/widgets/TradingdayPlot.h"

#include <QAbstractItemView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include <qwt_plot_curve.h>
#include <qwt_symbol.h>

namespace {

// Marks a sample without a solved volatility. A sample keeps it when the calculator returns
// nothing for its key.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

QLabel* Label(const char* text)
{
    return new QLabel(QString::fromUtf8(text));
}

// An explicit setVisible(false) outlasts the showing of the parent window, so the button stays out
// of sight although it sits in the layout and its slot is connected.
QPushButton* HiddenButton(QPushButton* button)
{
    button->setVisible(false);
    return button;
}

} // namespace

// Emitting is the only thing done with the window here, because the caller is not on the window's
// thread. The default connection made in the constructor compares threads at emit time and queues
// the slot, so widgets are touched on their own thread alone.
void NotifySnowballIvCalced(PanelSnowballCompare* window, int batch)
{
    emit window->SigNotifyCalced(batch);
    LOG_INFO("all snowball IV calced.");
}

PanelSnowballCompare::PanelSnowballCompare() : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("雪球报价比较器"));
    // CustomizeWindowHint drops the default title bar buttons, so the close button has to be asked
    // for by name.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(1200, 800);

    // Read once, so that both ends of the default range come from the same day.
    const QDate today = GetTodayDate();
    dateStart = new QDateEdit(today.addYears(-1));
    dateStart->setCalendarPopup(true);
    dateEnd = new QDateEdit(today);
    dateEnd->setCalendarPopup(true);
    editCode = new QLineEdit(QStringLiteral("000300.SH"));
    // Wide enough for a whole code such as 000905.SH in the desk's font.
    editCode->setFixedWidth(85);
    editFee = new QLineEdit(QStringLiteral("0.01"));
    editDividend = new QLineEdit(QStringLiteral("0.05"));

    auto* query = new QPushButton(QStringLiteral("筛选"));
    auto* calc = new QPushButton(QStringLiteral("开始比较"));
    auto* queryProducts = HiddenButton(new DPushButton(QStringLiteral("筛选")));
    auto* calcProducts = HiddenButton(new DPushButton(QStringLiteral("Brennic产品比较")));
    auto* draw = HiddenButton(new QPushButton(QStringLiteral("画图")));
    auto* dividend = HiddenButton(new DPushButton(QStringLiteral("修改")));

    auto* top = new QHBoxLayout;
    top->addWidget(Label("开始日期"));
    top->addWidget(dateStart);
    top->addWidget(Label("结束日期"));
    top->addWidget(dateEnd);
    top->addWidget(Label("标的代码"));
    top->addWidget(editCode);
    top->addWidget(query);
    top->addWidget(calc);
    top->addWidget(queryProducts);
    top->addWidget(calcProducts);
    top->addWidget(draw);
    top->addItem(new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(Label("销售费用"));
    top->addWidget(editFee);
    top->addWidget(Label("分红率"));
    top->addWidget(editDividend);
    top->addWidget(dividend);

    plot = new TradingdayPlot;
    tableQuote = new QTableWidget;
    tableQuote->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableQuote->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableQuote->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    QuoteTables::SetHeader(tableQuote, {{"报价编号", 65},
                                        {"标的代码", 80},
                                        {"标的名称", 80},
                                        {"结构", 60},
                                        {"报价方", 110},
                                        {"报价日期", 80},
                                        {"名义本金", 80},
                                        {"买卖", 40},
                                        {"敲出价", 80},
                                        {"敲入价", 80},
                                        {"票息", 50},
                                        {"参数", 50},
                                        {"分红率", 60}});
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(plot);
    splitter->addWidget(tableQuote);
    // The two sizes act as weights: the splitter shares out the height it really gets at about 500
    // to 470.
    splitter->setSizes({500, 470});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter);

    connect(this, &PanelSnowballCompare::SigNotifyCalced, this, &PanelSnowballCompare::SlotNotifyCalced);
    connect(query, &QPushButton::clicked, this, &PanelSnowballCompare::on_pushButton_query_clicked);
    connect(calc, &QPushButton::clicked, this, &PanelSnowballCompare::on_pushButton_calc_clicked);
    connect(queryProducts, &QPushButton::clicked, this, &PanelSnowballCompare::on_pushButton_query_bn_clicked);
    connect(calcProducts, &QPushButton::clicked, this, &PanelSnowballCompare::on_pushButton_calc_bn_clicked);
    connect(draw, &QPushButton::clicked, this, &PanelSnowballCompare::on_pushButton_plot_clicked);
    connect(dividend, &QPushButton::clicked, this, &PanelSnowballCompare::on_pushButton_dividend_clicked);
}

PanelSnowballCompare::~PanelSnowballCompare()
{
    // Joins the batch before the window its callback names goes.
    calculator.reset();
}

void PanelSnowballCompare::on_pushButton_query_clicked()
{
    // Emptied before the read, so after a failed query the compare button reports that there are
    // no quotes instead of solving the earlier list.
    quotes.clear();
    std::vector<SnowballQuote> found;
    if (!SnowballQuotes::Query(editCode->text(), dateStart->date(), dateEnd->date(), found)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("未成功执行操作"));
        return;
    }
    quotes = std::move(found);
    QuoteTables::ClearRows(tableQuote);
    for (const SnowballQuote& quote : quotes)
        QuoteTables::AppendRow(tableQuote, quote.Cells(), Qt::AlignRight);
}

Calculator_SnowballIV& PanelSnowballCompare::FreshCalculator()
{
    // A new calculator per batch: results of an earlier run (another dividend
    // rate, say) never stand in for this one's.
    calculator.reset();
    calculator = std::make_unique<Calculator_SnowballIV>();
    // The id is captured by value, so the callback names the batch it was made for even after the
    // member has moved on. If run 1 is replaced by run 2, a late notification still carries 1 and
    // is dropped in SlotNotifyCalced. The bare this pointer holds because the destructor drops the
    // calculator before the window goes.
    const int id = ++batch;
    calculator->SetCompletionCallback([this, id] { NotifySnowballIvCalced(this, id); });
    return *calculator;
}

void PanelSnowballCompare::on_pushButton_calc_clicked()
{
    if (quotes.empty()) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("无报价进行比较."));
        return;
    }
    // Taken only after the check for quotes, so a click without any keeps the previous calculator,
    // batch number and samples.
    Calculator_SnowballIV& calc = FreshCalculator();
    samples.clear();
    for (const SnowballQuote& quote : quotes) {
        // The dividend text is read at the click and passed along for every quote; a new rate
        // needs only a new comparison, not a new query.
        const OptionStructure leg = SnowballQuotes::LegOfQuote(quote, editDividend->text());
        Trade_OTC trade;
        StructureToTrade(leg, trade);
        calc.AddTrade(trade);
        // Matched by the number the trade is solved under (the response's own one when it gives it).
        samples.push_back({leg.GetParam(QStringLiteral("定价编号")), quote.counterparty, quote.quoteDate, kNaN});
    }
    // Started last, when every trade has been added and a sample is waiting for each.
    calc.Start();
}

// Runs the same batch for the product legs, taking the maker's name and the date from the leg's
// own parameters. The dividend text is not read here: it went in when the series was loaded, so a
// changed rate counts only after the series is queried again.
void PanelSnowballCompare::on_pushButton_calc_bn_clicked()
{
    Calculator_SnowballIV& calc = FreshCalculator();
    samples.clear();
    for (const OptionStructure& leg : products) {
        Trade_OTC trade;
        StructureToTrade(leg, trade);
        calc.AddTrade(trade);
        samples.push_back({leg.GetParam(QStringLiteral("定价编号")), leg.GetParam(QStringLiteral("交易执行")),
                           leg.GetParam(QStringLiteral("起始日")), kNaN});
    }
    calc.Start();
}

void PanelSnowballCompare::SlotNotifyCalced(int finished)
{
    // A notification still queued from a batch that was replaced says nothing of this one.
    if (finished != batch || !calculator)
        return;
    // Results are matched by key and not by position, so their order does not matter. Samples that
    // share a key all receive the same volatility, and one whose key is absent keeps its NaN.
    const auto results = calculator->Results();
    for (IvSample& sample : samples) {
        const auto found = results.find(sample.key.toStdString());
        if (found != results.end())
            sample.volatility = found->second;
    }
    RefreshCurves(samples);
}

void PanelSnowballCompare::RefreshCurves(const std::vector<IvSample>& shown)
{
    const Calendar* calendar = GetCalendar();
    // Without a calendar every date maps to index 0, which avoids a null dereference.
    const auto dayIndex = [calendar](int32_t date) { return calendar ? calendar->DayIndex(date, 1) : 0; };
    plot->ClearCurves();
    // The limits start crossed over, so first <= last holds only once a point has been seen.
    double first = std::numeric_limits<double>::max();
    double last = std::numeric_limits<double>::lowest();
    for (const IvCurve& curve : SnowballQuotes::BuildCurves(shown, dayIndex)) {
        for (double x : curve.x) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
        // The number of curves on the plot picks the colour, so colours follow the order of
        // drawing.
        const QColor colour = GetSeriesColor(static_cast<unsigned>(plot->Curves().size()));
        const int index = plot->AddCurve(curve.title.toStdString(), colour, Qt::SolidLine);
        // A maker who quoted on one day only still shows as a point.
        plot->Curves()[index]->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(colour), QPen(colour), QSize(7, 7)));
        plot->SetCurveSamples(index, curve.x.data(), curve.y.data(), static_cast<int>(curve.x.size()));
    }
    if (first <= last) {
        // Whole trading days on the axis, so that no two ticks name the same day.
        const double step = std::max(1.0, std::ceil((last - first + 2) / 8));
        // One free day is left at either end. For day indexes 100 to 140 the axis runs from 99 to
        // 141 and the step is ceil(42 / 8) = 6; for a single day the step is 1.
        plot->setAxisScale(QwtPlot::xBottom, first - 1, last + 1, step);
    } else {
        // With no points there is no range to set, and a fixed scale from an earlier drawing must
        // not stay.
        plot->setAxisAutoScale(QwtPlot::xBottom);
    }
    plot->replot();
    // Also appears when a batch ends, since SlotNotifyCalced redraws through this method.
    Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("已刷新曲线"));
}

void PanelSnowballCompare::on_pushButton_plot_clicked()
{
    // Redraws the samples as they stand without solving again; during a run the unsolved ones
    // still carry NaN.
    RefreshCurves(samples);
}

void PanelSnowballCompare::on_pushButton_dividend_clicked()
{
    Dialogs::Critical(nullptr, QStringLiteral("提示："), QStringLiteral("当前版本暂不支持为每条记录修改分红率。"));
}

// The table is shared with the quote query and shows whichever list was read last. Both lists are
// kept in memory, and each compare button works on its own list, whatever the table shows.
void PanelSnowballCompare::on_pushButton_query_bn_clicked()
{
    bool whole = true;
    std::vector<OptionStructure> read = SnowballQuotes::LoadProductSeries(editDividend->text(), &whole);
    // The products shown stay with the rows they back.
    if (!whole) {
        Dialogs::Critical(this, QStringLiteral("提示："), QStringLiteral("读取失败"));
        return;
    }
    products = std::move(read);
    QuoteTables::ClearRows(tableQuote);
    for (const OptionStructure& leg : products)
        QuoteTables::AppendRow(tableQuote, SnowballQuotes::ProductCells(leg), Qt::AlignRight);
}
