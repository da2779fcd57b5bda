/*
 * Builds the parameter table of a set of option legs and keeps its cells consistent while they are
 * edited. FillParamTable collects the parameter names of the legs, sorts the structure ones by
 * catalogue id, writes one row per name, and asks CreateParamCellEditor for a widget where a plain
 * text cell will not do. The parameter name in column 0 is the key that ties a row to its leg
 * values: the number delegate and the price mode switch both look it up there. Column widths are
 * fitted last, because they depend on the finished cells.
 */
#include "pricing_ui/pricing_panel/ParamTable.h"

#include "foundation/AppStyle.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/ParamTableReader.h"
#include "pricing/params/StructureDictionary.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <set>

namespace {

// These strings serve both as row labels and as the keys given to GetParam, so they must match the
// stored parameter names exactly. A name in none of the fixed lists lands in the computed
// structure group, where a leg whose structure does not list it shows "-".
const char* const kGroup1[] = {"定价编号", "交易", "结构"};
const char* const kGroup2[] = {"标的物", "期初价格", "名义本金", "起始日", "到期日", "价格模式"};
const char* const kGroup4[] = {"定价环境", "波动率", "分红率", "无风险利率", "年度计息天数"};
const char* const kGroup5[] = {"理论估值(%)"};

// A number field (the initial price, the notional) takes a number only: the
// editor refuses other keys and a text that is no number never reaches the cell.
class NumberCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows other than the two number rows keep the stock editor unchanged. The pattern has no
    // place for a sign before the number, so a negative price or notional cannot be typed.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && IsNumberRow(index)) {
            // Thousands commas as the notional shows them; an exponent as numbers are written.
            static const QRegularExpression number(QStringLiteral("[0-9,]*\\.?[0-9]*([eE][-+]?[0-9]*)?"));
            // The edit is the validator's parent, so the validator goes away with the editor
            // instead of piling up with each edit.
            edit->setValidator(new QRegularExpressionValidator(number, edit));
        }
        return editor;
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (const auto* edit = qobject_cast<QLineEdit*>(editor); edit && IsNumberRow(index)) {
            bool ok = false;
            // The validator also lets through unfinished texts such as "1e", "." or an empty
            // field, so the text is parsed once more here. "1,000,000" parses as 1000000 and is
            // accepted; "1e" fails and the cell keeps its old value. Commas are removed from a
            // copy only, so an accepted text is stored as typed.
            QString(edit->text()).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
            if (!ok)
                return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // The row is recognised by its name cell, not by its position, because the number and order of
    // rows depend on the legs shown. The test holds for each leg column alike.
    static bool IsNumberRow(const QModelIndex& index)
    {
        const QString name = index.sibling(index.row(), 0).data().toString();
        return name == QStringLiteral("期初价格") || name == QStringLiteral("名义本金");
    }
};

// The array length is deduced, so a name can be added to a group without keeping a count. The
// bytes are read as UTF-8, which the source encoding has to match.
template <size_t N>
std::vector<QString> Names(const char* const (&names)[N])
{
    std::vector<QString> out;
    for (const char* name : names)
        out.push_back(QString::fromUtf8(name));
    return out;
}

// A value that is not among the items leaves the box on whatever entry it starts with; no entry is
// added for it. The box has no parent yet: it gets one when the caller puts it into a cell.
QComboBox* MakeCombo(const QStringList& items, const QString& value, bool alignRight)
{
    QComboBox* combo = CreateComboBoxFromList(items);
    const int index = combo->findText(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
    if (alignRight)
        SetComboBoxAlignment(combo, Qt::AlignRight | Qt::AlignVCenter);
    return combo;
}

// Reuses the item already in the cell, so flags, colours and pointers that the caller holds stay
// valid. A new item belongs to the table once setItem has taken it.
QTableWidgetItem* CellItem(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    return item;
}

// One block of rows with its colours. structureGroup marks the block whose rows may not apply to
// each leg, which turns on the "-" and locked cell handling in FillParamTable.
struct RowGroup
{
    std::vector<QString> names;
    QColor nameColour;
    QColor valueColour;
    bool structureGroup;
};

} // namespace

QString GroupThousands(const QString& value)
{
    QString text = value.trimmed();
    const int dot = text.indexOf(QLatin1Char('.'));
    const int intEnd = dot < 0 ? text.size() : dot;
    const int intStart = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    // Commas go in from right to left, so an insertion never shifts the positions still to come.
    // For "1234567.5" the point is at 7, giving commas at 4 and then 1. For "-123" the first
    // position is 1, which equals intStart, so no comma follows the sign.
    for (int pos = intEnd - 3; pos > intStart; pos -= 3)
        text.insert(pos, QLatin1Char(','));
    return text;
}

// Names are turned into ids, sorted, and turned back, so the result carries the catalogue's own
// spelling. Without a dictionary each name counts as unknown and the list ends up empty; the
// second loop then has no ids and never touches the null pointer.
void SortParamNamesById(std::vector<QString>& names)
{
    const StructureDictionary* dictionary = GetStructureDictionary();
    std::vector<int> ids;
    for (const QString& name : names) {
        const ParamDef* def = dictionary ? dictionary->FindParam(name) : nullptr;
        if (!def) {
            LOG_CRITICAL("FATAL ERROR: NOT FOUND paramter:%s", name.toUtf8().constData());
            continue;
        }
        ids.push_back(def->id);
    }
    std::sort(ids.begin(), ids.end());
    // std::unique removes neighbours only, so this relies on the sort just before. Two names that
    // resolve to one id give a single row.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    names.clear();
    for (int id : ids) {
        const ParamDef* def = dictionary->FindParamById(id);
        if (!def) {
            LOG_CRITICAL("FATAL ERROR: NOT FOUND paramter:%d", id);
            continue;
        }
        names.push_back(FromLocal8(def->name));
    }
}

namespace {

// Room for a cell's frame and margins beside what it shows.
constexpr int kCellPadding = 12;
// The widest a leg's column grows.
constexpr int kMaxLegColumnWidth = 260;

// What a leg's cell needs to show whole: an editor's text beside its button,
// a chooser as wide as it asks, else the item's text (a number such as a
// step-down series "100_99.6_99.2_…"). A text a widget covers is not shown.
int CellNeeds(const QTableWidget* table, int row, int column)
{
    if (const QWidget* cell = table->cellWidget(row, column)) {
        int needed = kCellPadding;
        // Only direct children are added up, since a child's own size already accounts for what it
        // contains.
        for (const QWidget* part : cell->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (const auto* edit = qobject_cast<const QLineEdit*>(part))
                needed += edit->fontMetrics().horizontalAdvance(edit->text()) + kCellPadding;
            else if (part->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed)
                needed += part->width();
            else
                needed += part->sizeHint().width();
        }
        // A widget without child widgets is asked for its size hint, as there are no parts to add
        // up. A holder with a field and a button takes the sum from the loop.
        return cell->findChildren<QWidget*>().isEmpty() ? cell->sizeHint().width() : needed;
    }
    const QTableWidgetItem* item = table->item(row, column);
    if (!item || item->text().isEmpty())
        return 0;
    return table->fontMetrics().horizontalAdvance(item->text()) + kCellPadding;
}

} // namespace

void FitLegColumns(QTableWidget* table)
{
    for (int column = 1; column < table->columnCount(); ++column) {
        // Starts from the present width, so short cells do not shrink a column. Column 0, the
        // names, is not part of the loop.
        int needed = table->columnWidth(column);
        for (int row = 0; row < table->rowCount(); ++row)
            needed = std::max(needed, CellNeeds(table, row, column));
        // A long list (observation days, step-down levels) must not push the
        // other legs out of view: it is cut in the cell and read whole in its tooltip.
        const int width = std::min(needed, kMaxLegColumnWidth);
        table->setColumnWidth(column, width);
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem* item = table->item(row, column);
            if (!item)
                continue;
            // A cell that needs 300 pixels in a column capped at 260 gets its full text as a
            // tooltip. The tooltip is cleared when the text fits or a widget covers the cell, so a
            // refit leaves no stale one behind.
            const bool cut = !table->cellWidget(row, column) && CellNeeds(table, row, column) > width;
            item->setToolTip(cut ? item->text() : QString());
        }
    }
}

namespace {

// The column's levels and premium follow a switch of its 价格模式: a strike
// of 6.66 on an initial price of 6.66 reads 100 once switched to 百分比, and a
// premium of 50,000 on 1,000,000 reads 5. What cannot be converted keeps its
// mode, and the user is told.
void FollowPriceModeSwitch(QTableWidget* table, int column, QComboBox* combo)
{
    // The signal arrives after the box has changed, so the earlier mode has to be worked out: with
    // two entries it is the other one. The table is the context object, so the connection ends
    // with the table as well as with the box.
    QObject::connect(combo, &QComboBox::currentTextChanged, table, [table, column, combo](const QString& mode) {
        const QString previous = mode == QStringLiteral("百分比") ? QStringLiteral("数值") : QStringLiteral("百分比");
        OptionStructure leg;
        ReadParamTableColumn(table, leg, column);
        // A booked premium shows beside the structure's parameters: it converts too.
        const QString premium = QStringLiteral("权利金");
        // Rows are searched only while the read-back has given the leg no premium, so a premium it
        // did deliver is not overwritten by the cell text.
        for (int row = 0; row < table->rowCount() && !leg.HasValue(premium); ++row)
            if (table->item(row, 0) && table->item(row, 0)->text() == premium && table->item(row, column))
                leg.SetParam(premium, table->item(row, column)->text());
        // The read-back can already see the new mode in the box, while the numbers are still in
        // the old one. Putting the old mode back tells SwitchPriceMode what it converts from. The
        // leg itself stays unconverted for the comparison below.
        leg.SetParam(QStringLiteral("价格模式"), previous);
        OptionStructure switched = leg;
        QString error;
        if (!SwitchPriceMode(switched, mode, &error)) {
            // Setting the box back would emit the same signal and start a conversion in the other
            // direction, so signals are blocked until this scope ends.
            const QSignalBlocker blocker(combo);
            combo->setCurrentText(previous);
            Dialogs::Warning(table, QStringLiteral("价格模式"), QStringLiteral("无法换算为") + mode + QStringLiteral("：") + error);
            return;
        }
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* name = table->item(row, 0);
            QTableWidgetItem* item = table->item(row, column);
            // Cells under an editor are left alone: the chooser already shows the new mode, and
            // the other editors hold choices, dates or numbers of a leg that the item text does
            // not display.
            if (!name || !item || table->cellWidget(row, column) || name->text() == QStringLiteral("价格模式"))
                continue;
            const QString now = switched.GetParam(name->text());
            // Comparing the leg before and after the switch limits writing to values that really
            // changed. Cells that did not, such as a notional with its commas, keep the text they
            // show.
            if (now != leg.GetParam(name->text()))
                item->setText(now);
        }
    });
}

} // namespace

// Picks the editor by parameter name. Unparented widgets made here pass to the table through
// setCellWidget. After true the caller must not write the plain value, as that would undo what was
// set here, for example the commas of the notional or the emptied item under the pricing number.
bool CreateParamCellEditor(QTableWidget* table, int row, int column, const QString& name, const QString& value,
                           CellButtonHook xHook, CellButtonHook oHook)
{
    auto is = [&name](const char* text) { return name == QString::fromUtf8(text); };
    if (is("交易")) {
        table->setCellWidget(row, column, MakeCombo({QStringLiteral("买"), QStringLiteral("卖")}, value, true));
        return true;
    }
    if (is("价格模式")) {
        QComboBox* combo = MakeCombo({QStringLiteral("数值"), QStringLiteral("百分比")}, value, true);
        // Connected only after MakeCombo has chosen the stored mode, so building the table does
        // not itself start a conversion.
        FollowPriceModeSwitch(table, column, combo);
        table->setCellWidget(row, column, combo);
        return true;
    }
    if (is("定价编号")) {
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* edit = new QLineEdit(value);
        edit->setObjectName(QStringLiteral("sn"));
        auto* button = new QPushButton(QStringLiteral("X"));
        button->setFixedWidth(25);
        layout->addWidget(edit);
        layout->addWidget(button);
        // The hook runs while the holder is still outside the table, so it can connect the button
        // but should not look for its cell at this moment.
        if (xHook)
            xHook(button);
        // The number lives in the line edit alone. Text in the item would be a second copy that
        // could show through the holder or go stale.
        CellItem(table, row, column)->setText(QString());
        table->setCellWidget(row, column, holder);
        return true;
    }
    if (is("敲出观察日")) {
        auto* holder = new QWidget;
        // Opaque: the item under it holds the whole list for the read-back.
        holder->setAutoFillBackground(true);
        holder->setBackgroundRole(QPalette::Base);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Only the first 18 characters are shown, which keeps a long list from stretching the
        // column; the tooltip has all of it.
        auto* label = new QLabel(value.left(18));
        label->setObjectName(QStringLiteral("ob"));
        label->setToolTip(value);
        auto* button = new QPushButton(QStringLiteral("*"));
        button->setFixedWidth(10);
        layout->addWidget(label);
        layout->addWidget(button);
        if (oHook)
            oHook(button);
        // The whole list stays in the item for the read-back, painted out of sight.
        QTableWidgetItem* item = CellItem(table, row, column);
        item->setText(value);
        item->setForeground(Qt::white);
        table->setCellWidget(row, column, holder);
        return true;
    }
    if (is("形式")) {
        table->setCellWidget(row, column, MakeCombo({QStringLiteral("票据"), QStringLiteral("期权")}, value, true));
        return true;
    }
    if (is("敲出方向") || is("敲入方向")) {
        table->setCellWidget(row, column, MakeCombo({QStringLiteral("向上"), QStringLiteral("向下")}, value, false));
        return true;
    }
    if (is("到期日") || is("起始日")) {
        auto* edit = new QDateEdit;
        edit->setCalendarPopup(true);
        // The text must be in the form 20250131 to be parsed. The item below keeps the value
        // exactly as it was given.
        edit->setDate(QDate::fromString(value, QStringLiteral("yyyyMMdd")));
        CellItem(table, row, column)->setText(value);
        table->setCellWidget(row, column, edit);
        return true;
    }
    if (is("方向")) {
        table->setCellWidget(row, column, MakeCombo({QStringLiteral("看涨"), QStringLiteral("看跌")}, value, false));
        return true;
    }
    if (is("香草期权类型")) {
        table->setCellWidget(row, column, MakeCombo({QStringLiteral("认购"), QStringLiteral("认沽")}, value, false));
        return true;
    }
    if (is("行权方式")) {
        table->setCellWidget(row, column, MakeCombo({QStringLiteral("欧式"), QStringLiteral("美式")}, value, false));
        return true;
    }
    if (is("名义本金")) {
        CellItem(table, row, column)->setText(GroupThousands(value));
        return true;
    }
    return false;
}

// Rebuilds the whole table, so edits not yet read back are lost. The legs are only read.
void FillParamTable(QTableWidget* table, const std::vector<OptionStructure>& legs, CellButtonHook xHook,
                    CellButtonHook oHook)
{
    if (!table)
        return;
    // The union over the legs decides the rows: a parameter held by a single leg still gets a row,
    // and the set removes repeats. Parameters outside the fixed groups that the catalogue does not
    // know are dropped by the sort and get no row.
    std::set<QString> all;
    for (const OptionStructure& leg : legs)
        for (const auto& param : leg.Params())
            all.insert(param.first);
    std::vector<QString> ordered(all.begin(), all.end());
    SortParamNamesById(ordered);

    const std::vector<QString> group1 = Names(kGroup1), group2 = Names(kGroup2), group4 = Names(kGroup4),
                               group5 = Names(kGroup5);
    std::set<QString> fixed;
    for (const auto* group : {&group1, &group2, &group4, &group5})
        fixed.insert(group->begin(), group->end());
    std::vector<QString> group3;
    for (const QString& name : ordered)
        if (fixed.count(name) == 0)
            group3.push_back(name);

    std::vector<std::set<QString>> structureParams(legs.size()), propertyParams(legs.size());
    for (size_t k = 0; k < legs.size(); ++k) {
        legs[k].ListStructureParams(structureParams[k]);
        legs[k].ListPropertyParams(propertyParams[k]);
    }

    // The delegate is installed once and found again on later fills, so refilling does not add
    // another one. The table is its parent because setItemDelegate does not take ownership.
    if (!dynamic_cast<NumberCellDelegate*>(table->itemDelegate()))
        table->setItemDelegate(new NumberCellDelegate(table));
    table->clearContents();
    table->setRowCount(0);
    table->setColumnCount(static_cast<int>(legs.size()) + 1);
    QStringList headers{QStringLiteral("参数名称")};
    for (size_t k = 0; k < legs.size(); ++k)
        headers << QStringLiteral("期权%1").arg(k + 1);
    table->setHorizontalHeaderLabels(headers);
    // Going back to 150 at each fill lets a column shrink that had grown for earlier legs, since
    // FitLegColumns never goes below the width it finds here.
    for (int column = 0; column < table->columnCount(); ++column)
        table->setColumnWidth(column, 150);

    const std::vector<RowGroup> groups = {
        {group1, Qt::white, Qt::white, false},
        {group2, QColor(252, 241, 110), Qt::yellow, false},
        {group3, QColor(243, 145, 169), QColor(QStringLiteral("Plum")), true},
        {group4, QColor(192, 192, 192), Qt::gray, false},
        {group5, QColor(173, 216, 230), QColor(80, 160, 200), false},
    };
    int row = 0;
    for (const RowGroup& group : groups) {
        for (const QString& name : group.names) {
            InsertTableRow(table, row, Qt::AlignRight);
            QTableWidgetItem* nameItem = CellItem(table, row, 0);
            nameItem->setText(name);
            nameItem->setBackground(group.nameColour);
            // The name cell is disabled (not editable), which would draw it in
            // the pale disabled colour on the group's light fill.
            nameItem->setForeground(ReadableTextOn(group.nameColour));
            // Clearing these flags keeps the name from being selected or edited, which matters
            // because other code finds rows by this text.
            nameItem->setFlags(nameItem->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            for (size_t k = 0; k < legs.size(); ++k) {
                const int column = static_cast<int>(k) + 1;
                const QString value = legs[k].GetParam(name);
                // CreateParamCellEditor fetches the cell through CellItem as well and so works on
                // this same item. The pointer is therefore still good for the background set
                // afterwards.
                QTableWidgetItem* item = CellItem(table, row, column);
                if (group.structureGroup) {
                    // A booked premium the structure does not ask for shows as stored.
                    const bool storedPremium = name == QStringLiteral("权利金") && !value.trimmed().isEmpty() &&
                                               value.trimmed() != QStringLiteral("-");
                    // The row exists because some leg has this parameter, but this leg's structure
                    // does not ask for it. The cell is disabled, so a value cannot be entered
                    // where the structure has no use for it.
                    if (structureParams[k].count(name) == 0) {
                        item->setText(storedPremium ? value : QStringLiteral("-"));
                        item->setBackground(Qt::white);
                        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
                        continue;
                    }
                    // Property parameters show their value but are locked. The text and colours go
                    // in first, so that an editor which sets its own item text or colour has the
                    // last word.
                    if (propertyParams[k].count(name) != 0) {
                        item->setText(value);
                        item->setBackground(Qt::lightGray);
                        item->setForeground(ReadableTextOn(Qt::lightGray));
                        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
                        // A choice keeps its (locked) editor: the read-back takes choices from it.
                        if (CreateParamCellEditor(table, row, column, name, value, xHook, oHook))
                            if (QWidget* editor = table->cellWidget(row, column))
                                editor->setEnabled(false);
                        continue;
                    }
                }
                // False means no widget and no text yet, so the value is written here; rate
                // parameters go through their own cell formatting.
                if (!CreateParamCellEditor(table, row, column, name, value, xHook, oHook)) {
                    if (IsRateParamName(name))
                        SetRateCellText(item, value);
                    else
                        item->setText(value);
                }
                item->setBackground(group.valueColour);
            }
            ++row;
        }
    }
    if (table->rowCount() > 0)
        table->setRowHeight(0, 50);
    // Has to come after the last cell, as both texts and editors are measured.
    FitLegColumns(table);
}
