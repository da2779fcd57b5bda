/*
 * Gathers the fields of a batch inquiry and runs it through BatchInquiry. Picking a structure type
 * loads its parameters into the table, where a value cell may hold a list; a template can
 * overwrite some of these cells before the batch button reads the form through Input. A failed
 * parameter read sets a flag that blocks both templates and sending until a later pick reads
 * successfully.
 */
#include "quotes/PanelInquiryBatch.h"

#include "app/records/StructureParamListTable.h"
#include "foundation/DialogSeam.h"
#include "foundation/SqlText.h"
#include "net/ClientFacade.h"
#include "quotes/QuoteSettings.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <vector>

namespace {

// Must match the indexes written in the constructor's header list.
enum Column { ColCheck = 0, ColName = 1, ColValues = 2 };

QString CellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

PanelInquiry_Batch::PanelInquiry_Batch(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("批量询价"));
    resize(600, 600);
    // Taken once, when the window is made; Input hands on this copy each time.
    initiator = CurrentUserName().trimmed();
    const QString house = QuoteSettings::HouseDeskName();

    comboType = CreateStructureTypeCombo();
    comboType->setParent(this);
    // findText gives -1 when the type is not listed. setCurrentText then changes nothing in a
    // fixed list, while in an editable box it puts the text into the edit field.
    const int vanilla = comboType->findText(QStringLiteral("香草"));
    if (vanilla >= 0)
        comboType->setCurrentIndex(vanilla);
    else
        comboType->setCurrentText(QStringLiteral("香草"));
    editCodes = new QLineEdit(QStringLiteral("510050.SH;510300.SH;510500.SH"), this);
    editNotional = new QLineEdit(QStringLiteral("10000000"), this);
    editTerms = new QLineEdit(QStringLiteral("1M;2M;6M;1Y"), this);
    editRecipients = new QLineEdit(house + QStringLiteral(";Hollis风险"), this);
    comboCounterparty = new QComboBox(this);
    // Only the house desk is offered in the list; other names are typed in.
    comboCounterparty->setEditable(true);
    comboCounterparty->addItem(house);
    comboCounterparty->setMinimumWidth(130);
    comboTemplate = new QComboBox(this);
    comboTemplate->addItems({QStringLiteral("实平虚"), QStringLiteral("80-100")});

    table = new QTableWidget(this);
    std::vector<HeaderColumn> header{{QStringLiteral(" "), 0, 10},
                                     {QStringLiteral("参数名称"), 1, 100},
                                     {QStringLiteral("值(可输入列表)"), 2, 160}};
    SetTableHeader(table, header);

    auto button = [this](const QString& text, void (PanelInquiry_Batch::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(text);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    QPushButton* add = button(QStringLiteral("添加"), &PanelInquiry_Batch::on_pushButton_add_cp_clicked);
    QPushButton* apply = button(QStringLiteral("应用模板"), &PanelInquiry_Batch::on_pushButton_template_clicked);
    QPushButton* batch = button(QStringLiteral("批量询价"), &PanelInquiry_Batch::on_pushButton_batch_clicked);

    auto* grid = new QGridLayout(this);
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    grid->addWidget(label(QStringLiteral("产品结构")), 0, 0);
    grid->addWidget(comboType, 0, 1);
    grid->addWidget(label(QStringLiteral("标的代码：")), 1, 0);
    grid->addWidget(editCodes, 1, 1);
    grid->addWidget(label(QStringLiteral("名义本金：")), 2, 0);
    grid->addWidget(editNotional, 2, 1);
    grid->addWidget(label(QStringLiteral("期限：")), 3, 0);
    grid->addWidget(editTerms, 3, 1);
    grid->addWidget(label(QStringLiteral("询价对象：")), 4, 0);
    grid->addWidget(editRecipients, 4, 1);
    grid->addWidget(comboCounterparty, 4, 2);
    grid->addWidget(add, 4, 3);
    grid->addWidget(label(QStringLiteral("询价模板：")), 5, 0);
    grid->addWidget(comboTemplate, 5, 1);
    grid->addWidget(apply, 5, 2);
    grid->addWidget(table, 6, 0, 1, 4);
    grid->addWidget(batch, 7, 3);

    // Connected after the preset: the table stays empty until the user picks.
    connect(comboType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelInquiry_Batch::on_combo_type_IndexChanged);
}

PanelInquiry_Batch::~PanelInquiry_Batch() = default;

// Reads the widgets afresh at each call and passes the texts on as typed, without trimming or
// splitting: a cell with "90%;100%;110%" goes out as one text.
BatchInquiryInput PanelInquiry_Batch::Input() const
{
    BatchInquiryInput input;
    input.Structure = comboType->currentText();
    input.Notional = editNotional->text();
    input.Underlyings = editCodes->text();
    input.Terms = editTerms->text();
    input.Recipients = editRecipients->text();
    input.Initiator = initiator;
    // Every row takes part, whatever its check box shows.
    for (int row = 0; row < table->rowCount(); ++row)
        input.Params.push_back({CellText(table, row, ColName), CellText(table, row, ColValues)});
    return input;
}

void PanelInquiry_Batch::on_combo_type_IndexChanged(int)
{
    const QString structure = comboType->currentText().trimmed();
    // Values come first and column names second, matched by position: Type takes the structure and
    // CanInquiry takes Y, so both lists must keep the same order.
    const QString where = BuildWhereClause({structure, QStringLiteral("Y")},
                                           {QStringLiteral("Type"), QStringLiteral("CanInquiry")});
    StructureParamListTable params;
    // Set on each pick, so a good read lifts the block that an earlier failed one left.
    paramsUnread = !params.Query(QLatin1String("select * from structure_param_list_clean") + where + QLatin1Char(';'));
    if (paramsUnread) {
        // A batch of none of the structure's parameters would ask other products.
        ShowReadFailedRow(table);
        return;
    }
    // Merged cells are undone before the rows are rebuilt, since a remaining span would hide cells
    // of the new rows.
    table->clearSpans();
    table->setRowCount(0);
    // Rows keep the order in which the query returned them, and the templates address them by that
    // position.
    for (const StructureParamListRow& param : params.rows) {
        const int row = table->rowCount();
        InsertTableRow(table, row, Qt::AlignLeft);
        table->item(row, ColCheck)->setCheckState(Qt::Checked);
        table->item(row, ColName)->setText(param.Param);
        table->item(row, ColValues)->setText(param.DefaultValue);
    }
}

// AddRecipient works on a local copy and returns false for a name already there, so the field
// changes only when the name was really added.
void PanelInquiry_Batch::on_pushButton_add_cp_clicked()
{
    const QString name = comboCounterparty->currentText();
    QString recipients = editRecipients->text();
    if (!BatchInquiry::AddRecipient(recipients, name)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("已存在对手方：%1").arg(name));
        return;
    }
    editRecipients->setText(recipients);
}

// Does nothing when the row does not exist or the last parameter read failed, which lets templates
// name rows without knowing the table's length and keeps them from writing over the failure
// notice.
void PanelInquiry_Batch::SetValueCell(int row, const QString& text)
{
    if (!paramsUnread && row < table->rowCount())
        SetCellText(table, row, ColValues, text);
}

// Writes only the cells named here and leaves the others alone, so templates add up: in a table of
// three rows, the first and then the second give 80%, 90%;100%;110% and 100% from top to bottom.
// Before a structure is picked the table is empty and nothing happens.
void PanelInquiry_Batch::on_pushButton_template_clicked()
{
    if (comboTemplate->currentIndex() == 0) {
        SetValueCell(1, QStringLiteral("90%;100%;110%"));
    } else if (comboTemplate->currentIndex() == 1) {
        SetValueCell(0, QStringLiteral("80%"));
        SetValueCell(2, QStringLiteral("100%"));
    }
}

// The flag is tested first because the table then holds a notice in place of parameters, and Input
// would read that row as one.
void PanelInquiry_Batch::on_pushButton_batch_clicked()
{
    if (paramsUnread) {
        Dialogs::Warning(nullptr, QStringLiteral("提醒："), QStringLiteral("结构参数读取失败，未发出询价"));
        return;
    }
    const BatchInquiryResult result = BatchInquiry::RunBatchInquiry(Input());
    // Counting what was stored, so a batch that reached no database is not
    // reported as sent.
    if (result.SavedInquiries == 0) {
        Dialogs::Warning(nullptr, QStringLiteral("提醒："), QStringLiteral("未发出询价"));
        return;
    }
    // The first number counts the inquiries saved, the second the recipients, both as the batch
    // run reports them.
    Dialogs::Information(nullptr, QStringLiteral("提示："),
                         QStringLiteral("已生成%1个询价发给%2个接受方！")
                             .arg(result.SavedInquiries)
                             .arg(result.Recipients));
}
