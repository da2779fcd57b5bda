/*
 * Lays out a page with a filter bar above a record table on the left, and an opening form above a
 * closing form on the right. The constructor does all the work: it creates the widgets, keeps the
 * input fields in members, and connects the three buttons to the panel's slots. TodayEdit and
 * FormGrid hold what the date fields and the two forms have in common. Widgets are created without
 * a parent and get one when their layout is attached to a widget.
 */
#include "products/PanelTradeOTC_Little.h"

#include "foundation/PackedDateTime.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <vector>

namespace {

// Date field with a calendar popup that starts at today. The filter's start and end both come from
// here, so the initial range is a single day.
QDateEdit* TodayEdit()
{
    auto* edit = new QDateEdit(GetTodayDate());
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// Label and field pairs, one a row, then the button in column 1.
QGridLayout* FormGrid(const std::vector<std::pair<const char*, QWidget*>>& rows, QPushButton* button)
{
    auto* grid = new QGridLayout;
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.first)), r, 0);
        grid->addWidget(row.second, r, 1);
        ++r;
    }
    // After the loop r equals the number of pairs, so the button lands just below the last field:
    // row 8 for the eight opening fields, row 3 for the three closing ones.
    grid->addWidget(button, r, 1);
    // The grid has no owner yet; the caller must add it to a layout, which takes it over together
    // with its fields.
    return grid;
}

} // namespace

PanelTradeOTC_Little::PanelTradeOTC_Little() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("期权开平仓记录"));
    resize(800, 600);

    dateEdit_start = TodayEdit();
    dateEdit_end = TodayEdit();
    // The filter and the opening form get their account lists from different factories, so the two
    // boxes need not offer the same accounts.
    comboBox_account = CreateBookAccountCombo(true, 0);
    auto* filter = new QPushButton(QStringLiteral("筛选"));
    connect(filter, &QPushButton::clicked, this, &PanelTradeOTC_Little::on_pushButton_query_clicked);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("开始日期：")));
    filters->addWidget(dateEdit_start);
    filters->addWidget(new QLabel(QStringLiteral("结束日期：")));
    filters->addWidget(dateEdit_end);
    filters->addWidget(new QLabel(QStringLiteral("帐户：")));
    filters->addWidget(comboBox_account);
    filters->addItem(new QSpacerItem(100, 10, QSizePolicy::Minimum, QSizePolicy::Minimum));
    filters->addWidget(filter);

    tableWidget = new ExportTableWidget;
    // Each title and width pair becomes one header column, in this order from left to right. The
    // widths are narrowed to 16 bits, which leaves ample room for pixel values such as 120.
    std::vector<HeaderColumn> header;
    for (const auto& c : std::vector<std::pair<const char*, int>>{{"账号", 65},     {"标的名称", 120}, {"交易结构", 60},
                                                                 {"名义本金", 60}, {"交易对手", 70},  {"成交编号", 80},
                                                                 {"成交日期", 70}, {"备注", 80}})
        AppendHeaderColumn({QString::fromUtf8(c.first), -1, static_cast<std::int16_t>(c.second)}, header);
    SetTableHeader(tableWidget, header);
    // Cells cannot be edited and a click selects a whole row, one at a time, so the table serves
    // for display and choice while input goes through the forms.
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: lightgray;}"));

    auto* left = new QVBoxLayout;
    left->addLayout(filters);
    left->addWidget(tableWidget);

    lineEdit_underlying = new QLineEdit;
    lineEdit_structure = new QLineEdit;
    comboBox_tradeAccount = CreateOwnChildAccountCombo();
    lineEdit_notional = new QLineEdit;
    comboBox_counterparty = CreateUserComboWith(true);
    lineEdit_tradeNo = new QLineEdit;
    dateEdit_trade = TodayEdit();
    lineEdit_remark = new QLineEdit;
    auto* saveOpen = new QPushButton(QStringLiteral("保存开仓"));
    connect(saveOpen, &QPushButton::clicked, this, &PanelTradeOTC_Little::on_pushButton_save_open_clicked);
    lineEdit_closeTradeNo = new QLineEdit;
    lineEdit_pl = new QLineEdit;
    lineEdit_closePrice = new QLineEdit;
    auto* saveClose = new QPushButton(QStringLiteral("保存平仓"));
    connect(saveClose, &QPushButton::clicked, this, &PanelTradeOTC_Little::on_pushButton_save_close_clicked);

    // The forms sit in a widget of their own because a layout has no maximum width to set. Limited
    // to 300 pixels, they leave the extra width of a larger window to the table.
    auto* right = new QWidget;
    right->setMaximumWidth(300);
    auto* forms = new QVBoxLayout(right);
    forms->addLayout(FormGrid({{"标的：", lineEdit_underlying},
                               {"结构：", lineEdit_structure},
                               {"交易账号：", comboBox_tradeAccount},
                               {"名义本金：", lineEdit_notional},
                               {"交易对手：", comboBox_counterparty},
                               {"成交编号：", lineEdit_tradeNo},
                               {"成交日期：", dateEdit_trade},
                               {"备注：", lineEdit_remark}},
                              saveOpen));
    // The two expanding spacers take up spare height, one between the forms and one below them, so
    // the fields stay close together instead of spreading over the page. The lower one asks for
    // 200 pixels against 30 here.
    forms->addItem(new QSpacerItem(1, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));
    forms->addLayout(FormGrid({{"成交编号：", lineEdit_closeTradeNo}, {"盈亏：", lineEdit_pl}, {"平仓价格", lineEdit_closePrice}},
                              saveClose));
    forms->addItem(new QSpacerItem(1, 200, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Installing this layout on the panel gives the table, the filter widgets and the right-hand
    // side their parent, so they are deleted with the panel.
    auto* page = new QHBoxLayout(this);
    page->addLayout(left);
    page->addWidget(right);
}
