/*
 * Lists trading markets in a filterable table and opens a separate window to create, change or
 * view one. A query loads `rows`, writes one table row per market and indexes the rows by
 * InnerCode, so that a click can be traced from the cell in column 0 back to the full record. The
 * detail window copies that record into its fields, checks the required ones and writes through
 * InsertRow or UpdateRow, closing only on success. Stored codes are shown as names and turned back
 * on saving, with the same code map used both ways.
 */
#include "refdata_ui/PanelMarket.h"

#include "foundation/CodeTables.h"
#include "foundation/DialogSeam.h"
#include "foundation/SqlText.h"
#include "refdata_ui/RefDataWidgets.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace RefUi;

PanelMarket::PanelMarket()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    codeFilter = new QComboBox;
    abbrFilter = new QComboBox;
    auto* query = new QPushButton(QStringLiteral("筛选"));
    auto* reset = new QPushButton(QStringLiteral("恢复筛选"));
    auto* add = new QPushButton(QStringLiteral("新增"));
    top->addWidget(new QLabel(QStringLiteral("内部市场代码")));
    top->addWidget(codeFilter);
    top->addWidget(new QLabel(QStringLiteral("市场简称")));
    top->addWidget(abbrFilter);
    top->addWidget(query);
    top->addWidget(reset);
    top->addSpacing(100);
    top->addWidget(add);
    top->addStretch();
    layout->addLayout(top);

    table = new QTableWidget;
    std::vector<HeaderColumn> columns;
    const std::pair<const char*, int> heads[] = {{"内部编码", 80}, {"内部市场代码", 120}, {"市场简称", 120},
                                                 {"中文全称", 180}, {"英文全称", 360},     {"交易日历", 180},
                                                 {"操作", 120}};
    for (const auto& h : heads)
        AppendHeaderColumn(columns, HeaderColumn{QString::fromUtf8(h.first), -1, static_cast<int16_t>(h.second)});
    SetTableHeader(table, columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);

    connect(query, &QPushButton::clicked, this, &PanelMarket::on_pushButton_query_clicked);
    connect(reset, &QPushButton::clicked, this, &PanelMarket::on_pushButton_reset_clicked);
    connect(add, &QPushButton::clicked, this, &PanelMarket::on_pushButton_add_data_clicked);
    connect(table, &QTableWidget::cellDoubleClicked, this, &PanelMarket::on_cell_double_clicked);
    resize(1200, 600);
    // Both filter boxes are still empty here, so this first query runs unfiltered and also fills
    // them with their choices.
    on_pushButton_query_clicked();
}

void PanelMarket::on_pushButton_query_clicked()
{
    const QString code = codeFilter->currentText().trimmed();
    const QString abbr = abbrFilter->currentText().trimmed();
    // Values and column names are paired by position, so both lists must keep the same order.
    const QString where = BuildWhereClause({code, abbr}, {QStringLiteral("InternalMarketCode"),
                                                          QStringLiteral("InternalMarketAbbr")});
    rows.clear();
    // The index holds addresses of elements in `rows`, so it has to be emptied and rebuilt
    // whenever the rows are reloaded; an old entry would point to a row that is gone.
    byInnerCode.clear();
    rows.LoadExchangeRows(ExchangeSelectSql(where));
    table->clearContents();
    table->setRowCount(0);
    for (const ExchangeRow& row : rows) {
        AddTableRow(row);
        // The loop variable is a reference, so this stores the address of the element inside
        // `rows`. A copy here would leave a dangling pointer after each turn.
        byInnerCode.insert(row.InnerCode, &row);
    }
    // Only an unfiltered result refills the boxes. Filling them from a filtered one would shrink
    // the choices to the rows just found. The blank first item stands for no filter.
    if (code.isEmpty() && abbr.isEmpty()) {
        codeFilter->clear();
        abbrFilter->clear();
        codeFilter->addItem(QString());
        abbrFilter->addItem(QString());
        for (const ExchangeRow& row : rows) {
            codeFilter->addItem(row.InternalMarketCode);
            abbrFilter->addItem(row.InternalMarketAbbr);
        }
    }
}

void PanelMarket::AddTableRow(const ExchangeRow& row)
{
    const int r = table->rowCount();
    InsertTableRow(table, r, Qt::AlignRight);
    table->setRowHeight(r, 40);
    // Six texts fill columns 0 to 5 and the buttons take column 6. InnerCode must stay in column
    // 0, where RowAt and the delete handler read it.
    const QString texts[] = {QString::number(row.InnerCode), row.InternalMarketCode, row.InternalMarketAbbr,
                             row.ChineseFullName,           row.EnglishFullName,   row.CalendarName};
    for (int c = 0; c < 6; ++c)
        SetCellText(table, r, c, texts[c]);
    PutModifyDeleteCell(table, r, 6, this, SLOT(on_cell_pb_modify_cliecked()), SLOT(on_cell_pb_delete_cliecked()));
}

void PanelMarket::on_pushButton_reset_clicked()
{
    // Index 0 is the blank item that an unfiltered query puts first in both boxes.
    codeFilter->setCurrentIndex(0);
    abbrFilter->setCurrentIndex(0);
}

void PanelMarket::on_pushButton_add_data_clicked()
{
    (new PanelInfoMarket(ExchangeRow(), 0))->show();
}

int PanelMarket::SenderRow()
{
    // sender() is set only while a slot is handling a signal, so this must be called directly from
    // the button slots.
    return RowOfCellButton(table, sender(), this);
}

const ExchangeRow* PanelMarket::RowAt(int tableRow) const
{
    // Goes by the code in the cell and not by the row's position, because positions shift once a
    // row is removed. Returns nullptr for a code that is not in the index.
    return byInnerCode.value(CellText(table, tableRow, 0).toInt(), nullptr);
}

void PanelMarket::on_cell_pb_modify_cliecked()
{
    const int r = SenderRow();
    if (r < 0)
        return;
    // The window copies what it needs from the row while it is constructed, so a later query may
    // rebuild `rows` while the window is still open. Nobody keeps the pointer: the window deletes
    // itself on closing.
    if (const ExchangeRow* row = RowAt(r))
        (new PanelInfoMarket(*row, 1))->show();
}

void PanelMarket::on_cell_double_clicked(int r, int)
{
    // A double click on any cell opens the view mode, in which the save button is hidden.
    if (const ExchangeRow* row = RowAt(r))
        (new PanelInfoMarket(*row, 2))->show();
}

void PanelMarket::on_cell_pb_delete_cliecked()
{
    const int r = SenderRow();
    if (r < 0)
        return;
    const int innerCode = CellText(table, r, 0).toInt();
    const ExchangeRow* row = byInnerCode.value(innerCode, nullptr);
    if (!row) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("删除交易市场内存异常"));
        return;
    }
    // No is the default button, so pressing Enter by habit does not delete the market.
    if (Dialogs::Question(this, QStringLiteral("提示:"),
                          QStringLiteral("是否删除交易场所'") + row->ChineseFullName + QLatin1Char('\''),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QString err;
    // DeleteExchange reports success as true, whereas InsertExchange and ModifyExchange report it
    // as 0. After success the index entry and the table row go together, so neither refers to a
    // market the other lacks.
    if (DeleteExchange(innerCode, &err)) {
        Dialogs::Information(this, windowTitle(), QStringLiteral("删除“交易场所”成功"));
        byInnerCode.remove(innerCode);
        table->removeRow(r);
    } else if (err == QLatin1String("1451")) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("该交易场所正被使用，不能删除！"));
    }
}

// Any mode other than 0 (create) or 1 (change) becomes 2 (view): a mode of 5 gets the view title
// and no save button. The body writes this->mode because the parameter of the same name still
// holds the raw value. oldInnerCode remembers the code as it was before editing.
PanelInfoMarket::PanelInfoMarket(const ExchangeRow& row, int mode, QWidget* parent)
    : QWidget(parent), oldInnerCode(row.InnerCode), mode(mode == 0 || mode == 1 ? mode : 2)
{
    setWindowTitle(this->mode == 0 ? QStringLiteral("新建交易市场")
                                   : this->mode == 1 ? QStringLiteral("修改交易市场") : QStringLiteral("查看交易市场"));
    auto* grid = new QGridLayout(this);
    const char* labels[] = {"内部编码",   "内部市场代码",         "中文全称",
                            "交易场所",   "标的交易场所-中证协", "标的资产交易场所-监控中心",
                            "对冲操作_标的交易场所-ISDA", "内部市场简称", "英文全称", "交易日历"};
    const QString texts[] = {QString::number(row.InnerCode), row.InternalMarketCode, row.ChineseFullName,
                             row.Place, row.UndrlygTradgPlc, row.UndrlygAssetTradgPlc, row.TargetTradingPlaces,
                             row.InternalMarketAbbr, row.EnglishFullName, row.CalendarName};
    QComboBox* (*factories[])() = {CreateOtcVenueCombo, CreateVenueCombo, CreateExchangeCombo,
                                   CreateTradingVenueCombo};
    const TwoWayCodeMap* maps[] = {&OtcVenueCodeMap, &VenueCodeMap, &ExchangeCodeMap, &TradingVenueCodeMap};
    // The loop index is the grid row and also the index into labels, texts and edits. Rows 3 to 6
    // are code boxes, shifted by three: row 4 uses factories[1], maps[1] and codeCombos[1]. Row 9
    // is the calendar, and the others are line edits. This loop sets no edits entry for rows 3 to
    // 6 and 9.
    for (int c = 0; c < 10; ++c) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[c])), c, 0);
        QWidget* field = nullptr;
        if (c >= 3 && c <= 6) {
            QComboBox* box = factories[c - 3]();
            // The box must be editable before the name is set, because setEditText has no effect
            // otherwise. This is how a stored name that the list lacks can still be shown.
            box->setEditable(true);
            const QString name = CodeTableName(*maps[c - 3], texts[c]);
            const int index = box->findText(name);
            if (index >= 0)
                box->setCurrentIndex(index);
            else
                box->setEditText(name);
            codeCombos[c - 3] = box;
            field = box;
        } else if (c == 9) {
            CreateCalendarCombo(&calendarCombo, nullptr);
            const int index = calendarCombo->findText(row.CalendarName);
            // findText gives -1 for a calendar that is not in the list; the first item is then
            // selected, as -1 would leave the box without a selection.
            calendarCombo->setCurrentIndex(index > 0 ? index : 0);
            field = calendarCombo;
        } else {
            auto* edit = new QLineEdit(texts[c]);
            // The pattern lets only digits through but also accepts an empty field, which the
            // required check on saving then catches.
            if (c == 0)
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), edit));
            if (c == 7 || c == 8)
                edit->setMinimumWidth(260);
            edits[c] = edit;
            field = edit;
        }
        grid->addWidget(field, c, 1);
    }
    saveButton = new QPushButton(QStringLiteral("保存"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    grid->addWidget(saveButton, 10, 0);
    grid->addWidget(cancel, 10, 1);
    saveButton->setVisible(this->mode != 2);
    connect(saveButton, &QPushButton::clicked, this, &PanelInfoMarket::on_pushButton_ok_clicked);
    connect(cancel, &QPushButton::clicked, this, &PanelInfoMarket::on_pushButton_cancel_clicked);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    // The list opens these windows with new and no parent, so closing has to free them.
    setAttribute(Qt::WA_DeleteOnClose);
}

void PanelInfoMarket::on_pushButton_ok_clicked()
{
    // Checked in form order, and the first empty field ends the save with its message. The English
    // name and the calendar are not in the list and may stay empty.
    const std::pair<QString, const char*> required[] = {
        {edits[0]->text().trimmed(), "“内部编码”不能为空"},
        {edits[1]->text().trimmed(), "“内部市场代码”不能为空"},
        {edits[2]->text().trimmed(), "“中文全称”不能为空"},
        {codeCombos[0]->currentText().trimmed(), "“交易场所”不能为空"},
        {codeCombos[1]->currentText().trimmed(), "“标的交易场所-中证协”不能为空"},
        {codeCombos[2]->currentText().trimmed(), "“标的资产交易场所-监控中心”不能为空"},
        {codeCombos[3]->currentText().trimmed(), "“对冲操作_标的交易场所-ISDA”不能为空"},
        {edits[7]->text().trimmed(), "“内部市场简称”不能为空"}};
    for (const auto& r : required) {
        if (r.first.isEmpty()) {
            Dialogs::Critical(this, windowTitle(), QString::fromUtf8(r.second));
            return;
        }
    }
    ExchangeRow row;
    row.InnerCode = edits[0]->text().trimmed().toInt();
    row.InternalMarketCode = edits[1]->text().trimmed();
    row.ChineseFullName = edits[2]->text().trimmed();
    // Each box is read with the map that supplied its name in the constructor. Swapping two maps
    // would look names up in the wrong table.
    row.Place = CodeTableCode(OtcVenueCodeMap, codeCombos[0]->currentText());
    row.UndrlygTradgPlc = CodeTableCode(VenueCodeMap, codeCombos[1]->currentText());
    row.UndrlygAssetTradgPlc = CodeTableCode(ExchangeCodeMap, codeCombos[2]->currentText());
    row.TargetTradingPlaces = CodeTableCode(TradingVenueCodeMap, codeCombos[3]->currentText());
    row.InternalMarketAbbr = edits[7]->text().trimmed();
    row.EnglishFullName = edits[8]->text().trimmed();
    row.CalendarName = calendarCombo->currentText().trimmed();
    // A write that fails leaves the window open with everything the user typed.
    if (mode == 0 ? InsertRow(row) : UpdateRow(row))
        close();
}

bool PanelInfoMarket::InsertRow(const ExchangeRow& row)
{
    QString err;
    if (InsertExchange(row, &err) == 0) {
        Dialogs::Information(this, windowTitle(), QStringLiteral("新增“交易场所”成功"));
        return true;
    }
    // A duplicate key gets its own message, since the user can cure it by choosing another code.
    if (IsDuplicateKeyError(err))
        Dialogs::Critical(this, windowTitle(), QStringLiteral("内部市场代码或交易场所内部编码已存在"));
    return false;
}

bool PanelInfoMarket::UpdateRow(const ExchangeRow& row)
{
    QString err;
    // The old code goes along because InnerCode itself can be edited: when 12 is changed to 15,
    // the row carries 15 and oldInnerCode still names the stored market 12.
    if (ModifyExchange(row, oldInnerCode, &err) == 0) {
        Dialogs::Information(this, windowTitle(), QStringLiteral("修改成功"));
        return true;
    }
    if (IsDuplicateKeyError(err))
        Dialogs::Critical(this, windowTitle(), QStringLiteral("已存在交易编码或内部市场代码"));
    return false;
}

void PanelInfoMarket::on_pushButton_cancel_clicked()
{
    close();
}
