/*
 * Looks up one structure by name and shows its parameters as table rows beside its texts, rating
 * and payoff picture. The constructor builds the form once through SetupForm and loads nothing; a
 * click on the query button then makes two separate reads, one for the parameter rows and one for
 * the description. A failure of the first does not stop the second. Column numbers link the header
 * list, ResetTable and the query slot, so they have to change together.
 */
#include "pricing_ui/catalogue/DialogStrucutreParam.h"

#include "app/OtcReports.h"
#include "app/RowTables.h"
#include "app/records/StructureParamListTable.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "pricing_ui/catalogue/CatalogueCodes.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Shows a code as its readable text while keeping the user from changing it. The same combo is
// returned so that the call can sit inside setCellWidget, which takes ownership of it.
QComboBox* DisabledCombo(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    combo->setEnabled(false);
    return combo;
}

// Needs an item in the cell once SetCellText has run, because the flags are changed through that
// item.
void SetFixedCell(QTableWidget* table, int row, int column, const QString& text)
{
    SetCellText(table, row, column, text);
    QTableWidgetItem* item = table->item(row, column);
    // Clearing two bits leaves the other flags alone; a cell that is not enabled can be neither
    // selected nor edited.
    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
}

} // namespace

DialogStrucutreParam::DialogStrucutreParam()
{
    setWindowTitle(QStringLiteral("产品特性与期权结构"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1250, 1000);
    SetupForm();
}

void DialogStrucutreParam::SetupForm()
{
    comboStructure = CreateStructureTypeCombo();
    // Preselects a structure but runs no query, so the table stays empty until the button is
    // clicked.
    comboStructure->setCurrentText(QStringLiteral("香草"));
    comboStructure->setFixedWidth(100);
    auto* query = new QPushButton(QStringLiteral("查询"));
    query->setMaximumWidth(100);
    // This string-based connection is resolved at run time: renaming the slot would still compile,
    // but the button would then do nothing.
    connect(query, SIGNAL(clicked()), this, SLOT(on_pushButton_query_clicked()));

    tableParam = new QTableWidget;
    tableParam->setMinimumWidth(575);
    std::vector<HeaderColumn> columns;
    // The position in this list is the column number used elsewhere: 0 the tick, 1 to 3 plain
    // text, 4 to 9 disabled combos.
    const struct
    {
        const char* title;
        int width;
    } headers[] = {{"", 10},          {"参数", 120},        {"序号", 35},         {"缺省值", 70},
                   {"参数标志", 70},  {"是否\n必回", 45},   {"是否\n可询", 45},   {"参数\n类型", 65},
                   {"是否\n行权价", 45}, {"是否\n属性", 45}};
    for (const auto& header : headers)
        AppendHeaderColumn(columns, HeaderColumn{QString::fromUtf8(header.title), -1,
                                                 static_cast<std::int16_t>(header.width)});
    // The header comes before ResetTable, which hides columns by number and has no effect on
    // columns that do not exist yet.
    SetTableHeader(tableParam, columns);
    ResetTable();

    labelPicture = new QLabel;
    // The height of 400 set here is the one later pictures are fitted to; their width follows from
    // the image.
    labelPicture->setFixedSize(550, 400);
    textTerms = new QTextEdit;
    textTerms->setMinimumHeight(100);
    textMarket = new QTextEdit;
    textMarket->setMinimumHeight(50);
    textRisk = new QTextEdit;
    textRisk->setMinimumHeight(100);
    textFeature = new QTextEdit;
    textFeature->setMinimumHeight(50);
    comboRisk = new QComboBox;
    comboRisk->addItems({QStringLiteral("很低"), QStringLiteral("较低"), QStringLiteral("低"), QStringLiteral("中"),
                         QStringLiteral("高"), QStringLiteral("很高")});

    auto* queryRow = new QHBoxLayout;
    queryRow->addWidget(new QLabel(QStringLiteral("结构名称：")));
    queryRow->addWidget(comboStructure);
    queryRow->addWidget(query);
    queryRow->addItem(new QSpacerItem(50, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* left = new QVBoxLayout;
    left->addLayout(queryRow);
    left->addWidget(tableParam);

    auto* right = new QVBoxLayout;
    right->addWidget(labelPicture);
    right->addWidget(new QLabel(QStringLiteral("结构收益描述（经典条款）：")));
    right->addWidget(textTerms);
    right->addWidget(new QLabel(QStringLiteral("特性：")));
    right->addWidget(textFeature);
    right->addWidget(new QLabel(QStringLiteral("适应的市场：")));
    right->addWidget(textMarket);
    right->addWidget(new QLabel(QStringLiteral("风险分析：")));
    right->addWidget(textRisk);
    auto* ratingRow = new QHBoxLayout;
    ratingRow->addWidget(new QLabel(QStringLiteral("风险评级：")));
    ratingRow->addWidget(comboRisk);
    right->addLayout(ratingRow);

    // Building the layout on the dialog makes the widgets placed in it children of the dialog,
    // which then deletes them.
    auto* top = new QHBoxLayout(this);
    // The stretch factors share the width 2 to 3 between the table and the description.
    top->addLayout(left, 2);
    top->addLayout(right, 3);
}

// Brings the table back to zero rows before a new result. clearContents removes items but leaves
// spans, so those are cleared separately.
void DialogStrucutreParam::ResetTable()
{
    tableParam->clearSpans();
    tableParam->clearContents();
    tableParam->setRowCount(0);
    // The query still fills the tick, must-reply and can-inquire columns; they are just not shown.
    for (int column : {0, 5, 6})
        tableParam->setColumnHidden(column, true);
}

void DialogStrucutreParam::on_pushButton_query_clicked()
{
    const QString typed = comboStructure->currentText();
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("结构名称不能为空!"));
        return;
    }
    StructureParamListTable rows;
    // The result is kept until the table has been cleared, so rows of the previous structure
    // disappear even when the read fails.
    const bool paramsRead = rows.Query(catalogue::StructureRowsSql(name));
    ResetTable();
    // Marks a failed read in the table, so that it does not look like a structure without
    // parameters.
    if (!paramsRead)
        ShowReadFailedRow(tableParam);
    const QStringList yesNo{QStringLiteral("是"), QStringLiteral("否")};
    int row = 0;
    for (const StructureParamListRow& r : rows.rows) {
        InsertTableRow(tableParam, row, Qt::AlignLeft);
        QTableWidgetItem* check = tableParam->item(row, 0);
        // The tick needs an item to live on, so one is created if the new row has none in this
        // column.
        if (!check) {
            check = new QTableWidgetItem;
            tableParam->setItem(row, 0, check);
        }
        // An item shows a check box once it has a check state, even an unchecked one.
        check->setCheckState(Qt::Unchecked);
        SetFixedCell(tableParam, row, 1, r.Param);
        SetFixedCell(tableParam, row, 2, QString::number(r.NO));
        SetFixedCell(tableParam, row, 3, r.DefaultValue);
        // The combos display stored codes. A flag of '3', for example, gives index 2, "选项", and an
        // unknown code falls back to the first entry.
        tableParam->setCellWidget(row, 4,
                                  DisabledCombo(CreateComboBoxFromList(catalogue::FlagNames()), catalogue::FlagIndex(r.Flag)));
        tableParam->setCellWidget(row, 5, DisabledCombo(CreateComboBoxFromList(yesNo), catalogue::YesNoIndex(r.MustReply)));
        tableParam->setCellWidget(row, 6, DisabledCombo(CreateYesNoCombo(), catalogue::YesNoIndex(r.CanInquiry)));
        tableParam->setCellWidget(row, 7, DisabledCombo(CreateComboBoxFromList(catalogue::ParamTypeNames()),
                                                        catalogue::ParamTypeIndex(r.ParamType)));
        tableParam->setCellWidget(row, 8, DisabledCombo(CreateYesNoCombo(), catalogue::YesNoIndex(r.IsStrike)));
        tableParam->setCellWidget(row, 9, DisabledCombo(CreateYesNoCombo(), catalogue::YesNoIndex(r.IsProperty)));
        ++row;
    }

    StructureInfo info;
    // Starts as true, so the failure text below appears only when the loader reports a failed
    // read.
    bool infoRead = true;
    const bool found = LoadStructureInfo(typed, info, &infoRead);
    // A description that could not be read is no structure without one.
    textTerms->setPlainText(found ? info.term : infoRead ? QString() : QStringLiteral("读取失败"));
    textMarket->setPlainText(found ? info.market : QString());
    textRisk->setPlainText(found ? info.risk : QString());
    textFeature->setPlainText(found ? info.feature : QString());
    // The rating has to match one of the six entries, since setCurrentText on a non-editable combo
    // ignores other text.
    if (found)
        comboRisk->setCurrentText(info.risk_level);

    // The bytes are decoded as JPEG, and only when a structure was found. Returning on failure
    // keeps an undecoded image away from the size calculation.
    QImage image;
    if (!found || !image.loadFromData(info.payoff_pic, "JPG")) {
        LOG_WARN("Can NOT load picture of %s", name.toUtf8().constData());
        return;
    }
    // The label takes the image's proportions before the scaled pixmap fills it, which avoids
    // distortion: a 300 x 200 image at height 400 makes a 600 x 400 label.
    labelPicture->setFixedSize(catalogue::PictureLabelSize(labelPicture->height(), image.size()));
    labelPicture->setPixmap(QPixmap::fromImage(image));
    labelPicture->setScaledContents(true);
}
