/*
 * Builds a dialog over one hedge line, shows the line's current settings and writes the edited
 * ones back. The constructor lays out widgets with default values and looks the line up; if it
 * finds one, FillFromLine overwrites most of those defaults. Edits stay in the widgets until "确定",
 * whose slot gathers them as raw texts and choices and hands them to ApplyFlatOptions in one go.
 * The line is shared with the hedge manager, so its settings are read and written under the
 * manager's lock, while the widgets are read before that lock is taken.
 */
#include "desk_risk/PanelFlatOption.h"

#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/FlatOptions.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "trading/TradingCombos.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

namespace {

QLineEdit* NewEdit(const QString& text, QWidget* parent)
{
    return new QLineEdit(text, parent);
}

// The underlying's hedge instruments of one security class; the current item
// is the last default one.
void FillHedgeBox(QComboBox* box, int64_t underlying, uint8_t securityClass)
{
    std::vector<const HedgeLink*> links;
    HedgeInstrumentMap::Instance().List(underlying, links);
    QString current;
    for (const HedgeLink* link : links) {
        // The callers pass 1 to fill the futures box and 4 to fill the ETF box, so one list of
        // links serves both and a link of another class is skipped.
        if (GetSecurityClass(link->Hedge) != securityClass)
            continue;
        const QString code = QString::fromLatin1(GetSecuCodeText(link->Hedge));
        box->addItem(code);
        if (link->IsDefault)
            current = code;
    }
    // With no default link of this class, Qt has already made the first added item current; with
    // no link at all the box stays empty. When several links are default, each overwrites the one
    // before it, so the last is selected.
    if (!current.isEmpty())
        box->setCurrentText(current);
}

} // namespace

// The dialog has no parent, so no parent widget will delete it: its lifetime is up to whoever
// opens it. The account and instrument given here stay the key of the line for the dialog's life;
// typing over the first two fields changes only what they show.
PanelFlatOption::PanelFlatOption(int32_t account, int64_t instrument)
    : QDialog(nullptr), account(account), instrument(instrument)
{
    // This is the manager's live line, not a copy. It stays null without a manager or a matching
    // line, and then the dialog keeps the defaults set below.
    if (HedgeManager_OTC* manager = DeskRisk::HedgeManager(0))
        line = manager->Find(account, instrument);

    setWindowTitle(instrument ? QStringLiteral("场外期权对冲选项: ") + QString::fromLatin1(GetSecuCodeText(instrument))
                              : QStringLiteral("场外期权对冲选项:"));
    // Setting the flags replaces the whole set, so the title bar gets only the buttons named here:
    // close and minimize, no maximize.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("账户："), this), 0, 0);
    editAccount = NewEdit(QString::number(account), this);
    grid->addWidget(editAccount, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("标的："), this), 1, 0);
    // No instrument (opened from the panel list): nothing rather than the unknown-code marker.
    editInstrument = NewEdit(instrument ? QString::fromLatin1(GetSecuCodeText(instrument)) : QString(), this);
    grid->addWidget(editInstrument, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("策略："), this), 2, 0);
    // FillFromLine does not touch this field, so "确定" passes -1 as the strategy unless the user
    // types another value.
    editStrategy = NewEdit(QStringLiteral("-1"), this);
    grid->addWidget(editStrategy, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("数量"), this), 3, 0);
    editQuantity = NewEdit(QString(), this);
    grid->addWidget(editQuantity, 3, 1);
    auto* radioPrice = new QRadioButton(QStringLiteral("价格："), this);
    grid->addWidget(radioPrice, 4, 0);
    editPrice = NewEdit(QString(), this);
    // Matches the level radio checked below. The slot that switches the two inputs runs only on a
    // user's click, so the starting state has to be set by hand.
    editPrice->setEnabled(false);
    grid->addWidget(editPrice, 4, 1);
    auto* radioLevel = new QRadioButton(QStringLiteral("档位："), this);
    radioLevel->setChecked(true);
    grid->addWidget(radioLevel, 5, 0);
    comboLevel = new ComboBox_Price(this);
    grid->addWidget(comboLevel, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Delta上限"), this), 6, 0);
    editDeltaCap = NewEdit(QString(), this);
    grid->addWidget(editDeltaCap, 6, 1);

    groupHedge = new QGroupBox(QStringLiteral("敞口模式：账户市值"), this);
    auto* hedgeGrid = new QGridLayout(groupHedge);
    groupKind = new QButtonGroup(this);
    const QString kinds[3] = {QStringLiteral("优先使用股指期货，余者使用ETF"),
                              QStringLiteral("优先使用现货篮子，余者使用ETF"), QStringLiteral("仅使用ETF")};
    for (int i = 0; i < 3; ++i) {
        // The parent is the group box rather than the dialog, and the radios join their own button
        // group, so choosing a kind does not uncheck the price or level radio.
        auto* radio = new QRadioButton(kinds[i], groupHedge);
        radio->setChecked(i == 0);
        // The ids 0, 1 and 2 are the values of HedgeKind: FillFromLine looks a button up by that
        // number and the ok slot reads it back with checkedId. Reordering the texts would change
        // what a stored kind means.
        groupKind->addButton(radio, i);
        hedgeGrid->addWidget(radio, i, 0, 1, 3);
    }
    hedgeGrid->addWidget(new QLabel(QStringLiteral("股指期货合约"), groupHedge), 3, 0);
    comboFutures = new QComboBox(groupHedge);
    FillHedgeBox(comboFutures, instrument, 1);
    hedgeGrid->addWidget(comboFutures, 3, 1);
    comboOffset = new ComboBox_Property(0, groupHedge);
    hedgeGrid->addWidget(comboOffset, 3, 2);
    hedgeGrid->addWidget(new QLabel(QStringLiteral("ETF"), groupHedge), 4, 0);
    comboFund = new QComboBox(groupHedge);
    FillHedgeBox(comboFund, instrument, 4);
    hedgeGrid->addWidget(comboFund, 4, 1);
    const QString asWhat[2] = {QStringLiteral("股指期货折算为"), QStringLiteral("股票篮子折算为")};
    for (int i = 0; i < 2; ++i) {
        hedgeGrid->addWidget(new QLabel(asWhat[i], groupHedge), 5 + i, 0);
        auto* box = new QComboBox(groupHedge);
        box->addItems({QStringLiteral("市值"), QStringLiteral("指数")});
        // Disabled with the first item, "市值", showing; the ok slot takes nothing from these two
        // boxes.
        box->setEnabled(false);
        hedgeGrid->addWidget(box, 5 + i, 1);
    }
    grid->addWidget(groupHedge, 8, 0, 1, 3);

    checkAutoHedge = new QCheckBox(QStringLiteral("自动对冲"), this);
    grid->addWidget(checkAutoHedge, 9, 0);
    grid->addWidget(new QLabel(QStringLiteral("自动对冲次数："), this), 10, 0);
    editMaxHedges = NewEdit(QString(), this);
    grid->addWidget(editMaxHedges, 10, 1);
    grid->addWidget(new QLabel(QStringLiteral("对冲间隔(毫秒)："), this), 10, 2);
    editInterval = NewEdit(QString(), this);
    grid->addWidget(editInterval, 10, 3);
    grid->addWidget(new QLabel(QStringLiteral("波动对冲分位(%)"), this), 11, 0);
    editVolQuantile = NewEdit(QString(), this);
    grid->addWidget(editVolQuantile, 11, 1);
    grid->addWidget(new QLabel(QStringLiteral("对冲比例(%)"), this), 11, 2);
    editMoveRatio = NewEdit(QStringLiteral("100"), this);
    grid->addWidget(editMoveRatio, 11, 3);
    grid->addWidget(new QLabel(QStringLiteral("Delta敞口上限(%)"), this), 12, 0);
    editUpper = NewEdit(QStringLiteral("10"), this);
    grid->addWidget(editUpper, 12, 1);
    grid->addWidget(new QLabel(QStringLiteral("对冲比例(%)"), this), 12, 2);
    editUpperRatio = NewEdit(QStringLiteral("50"), this);
    grid->addWidget(editUpperRatio, 12, 3);
    grid->addWidget(new QLabel(QStringLiteral("Delta敞口下限(%)"), this), 13, 0);
    editLower = NewEdit(QStringLiteral("-10"), this);
    grid->addWidget(editLower, 13, 1);
    grid->addWidget(new QLabel(QStringLiteral("对冲比例(%)"), this), 13, 2);
    editLowerRatio = NewEdit(QStringLiteral("50"), this);
    grid->addWidget(editLowerRatio, 13, 3);

    // Id 0 means a typed price and id 1 a price level. The ok slot and
    // on_groupbutton_price_clicked both test for 0, so the ids must change together with them.
    groupPrice = new QButtonGroup(this);
    groupPrice->addButton(radioPrice, 0);
    groupPrice->addButton(radioLevel, 1);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    cancel->setFixedWidth(100);
    ok->setFixedWidth(100);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &PanelFlatOption::on_pushButton_ok_clicked);
    connect(cancel, &QPushButton::clicked, this, &PanelFlatOption::on_pushButton_cancel_clicked);
    connect(groupPrice, &QButtonGroup::idClicked, this,
            &PanelFlatOption::on_groupbutton_price_clicked);
    connect(checkAutoHedge, &QCheckBox::clicked, this, &PanelFlatOption::on_check_auto_hedge_clicked);

    // Must come last, since it writes into nearly every widget built above. The connections are
    // already made, but clicked and idClicked are not emitted by setChecked, so filling the form
    // runs no slot.
    if (line)
        FillFromLine();
}

// Takes the hedge instrument and the mode from a copy of the line, and the settings from the live
// line. If the copy cannot be made it returns before touching a widget, which leaves the
// constructor's defaults on screen. The price text and the choice between price and level are not
// restored: the dialog opens on the level.
void PanelFlatOption::FillFromLine()
{
    HedgeManager_OTC* manager = DeskRisk::HedgeManager(0);
    AccountInstrumentHedge copy;
    if (!manager || !manager->CopyLine(account, instrument, copy))
        return;
    // A copy carries no limits: the settings are read whole from the live
    // line under the lock.
    HedgeLineSettings settings;
    {
        // Held only for the copy into the local settings; the widgets are filled afterwards, so
        // the manager's other users of this lock do not wait for the user interface.
        std::lock_guard<std::mutex> guard(manager->Lock());
        settings = line->Settings();
    }
    checkAutoHedge->setChecked(settings.AutoHedge != 0);
    editMaxHedges->setText(QString::number(settings.MaxHedges));
    editInterval->setText(QString::number(settings.MinInterval));
    editQuantity->setText(QString::number(settings.FlatQuantity));
    // Index 0 stands for the stored level 255 and the other levels move up by one: level 0 selects
    // index 1 and level 4 selects index 5.
    comboLevel->setCurrentIndex(settings.PriceLevel == 255 ? 0 : settings.PriceLevel + 1);
    editVolQuantile->setText(FlatOptionNumber(settings.VolQuantile));
    // The two bounds are converted from fractions to percent for display, while the three ratios
    // below are shown exactly as stored.
    editUpper->setText(FractionAsPercent(settings.UpperBound));
    editLower->setText(FractionAsPercent(settings.LowerBound));
    editDeltaCap->setText(FlatOptionNumber(settings.DeltaCap));
    editMoveRatio->setText(QString::number(settings.MoveRatio));
    editUpperRatio->setText(QString::number(settings.UpperRatio));
    editLowerRatio->setText(QString::number(settings.LowerRatio));
    comboOffset->setCurrentIndex(settings.OffsetChoice);
    // button() returns null for a kind outside 0 to 2, and the first radio then stays checked.
    if (QAbstractButton* kind = groupKind->button(settings.HedgeKind))
        kind->setChecked(true);
    // The box of the line's kind shows the instrument it hedges with, so "确定"
    // leaves it where it is.
    if (copy.HedgeRef) {
        QComboBox* box = IsDerivative(copy.HedgeRef->Hedge) ? comboFutures : comboFund;
        // findText gives -1 when the instrument is not among the links listed for the box; the box
        // then keeps the selection made by FillHedgeBox.
        const int at = box->findText(QString::fromLatin1(GetSecuCodeText(copy.HedgeRef->Hedge)));
        if (at >= 0)
            box->setCurrentIndex(at);
    }
    // The hedge choices show only for a line in account value mode; a line without an entry hides
    // them too. Hidden widgets keep their values, and the ok slot still reads them.
    groupHedge->setVisible(copy.Entry && copy.Entry->Mode == EM_AccountValue);
}

// Finds an edit by a short fixed key, compared exactly and case-sensitively, and returns null for
// an unknown one. The table is built on each call because it holds this dialog's own pointers.
QLineEdit* PanelFlatOption::Field(const char* name) const
{
    const struct
    {
        const char* name;
        QLineEdit* edit;
    } fields[] = {{"account", editAccount},     {"instrument", editInstrument}, {"strategy", editStrategy},
                  {"quantity", editQuantity},   {"price", editPrice},           {"deltaCap", editDeltaCap},
                  {"maxHedges", editMaxHedges}, {"interval", editInterval},     {"volQuantile", editVolQuantile},
                  {"moveRatio", editMoveRatio}, {"upper", editUpper},           {"upperRatio", editUpperRatio},
                  {"lower", editLower},         {"lowerRatio", editLowerRatio}};
    for (const auto& f : fields)
        if (std::strcmp(f.name, name) == 0)
            return f.edit;
    return nullptr;
}

// Without a line it returns before close(), so the dialog stays open. Otherwise it collects the
// inputs, applies them under the lock, keeps the line for the day and closes.
void PanelFlatOption::on_pushButton_ok_clicked()
{
    HedgeManager_OTC* manager = DeskRisk::HedgeManager(0);
    if (!line || !manager)
        return;
    FlatOptionTexts t;
    t.quantity = editQuantity->text();
    // Price and level are both passed on whichever radio is checked; this flag tells which one
    // applies.
    t.byPrice = groupPrice->checkedId() == 0;
    t.price = editPrice->text();
    t.level = comboLevel->Level();
    t.maxHedges = editMaxHedges->text();
    t.interval = editInterval->text();
    t.autoHedge = checkAutoHedge->isChecked();
    t.strategy = editStrategy->text();
    t.volQuantile = editVolQuantile->text();
    t.moveRatio = editMoveRatio->text();
    t.upperBound = editUpper->text();
    t.upperRatio = editUpperRatio->text();
    t.lowerBound = editLower->text();
    t.lowerRatio = editLowerRatio->text();
    t.deltaCap = editDeltaCap->text();
    t.hedgeKind = groupKind->checkedId();
    t.futuresHedge = GetInstrumentId(comboFutures->currentText().toLatin1().constData());
    t.fundHedge = GetInstrumentId(comboFund->currentText().toLatin1().constData());
    t.offsetIndex = comboOffset->currentIndex();
    QString notice;
    {
        // The tick callback never sees a half-written set of settings.
        std::lock_guard<std::mutex> guard(manager->Lock());
        // Read before ApplyFlatOptions overwrites it, so that the notice is prepared only when
        // auto hedging goes from off to on. Saving again with it already on prepares none.
        const bool wasOn = line->AutoHedge != 0;
        ApplyFlatOptions(*line, t, instrument);
        if (!wasOn && line->AutoHedge)
            notice = NarrowBandNotice(*line);
    }
    // Kept for a start later today.
    manager->KeepLineDay(account, instrument);
    // The text was built under the lock because it reads the line, but it is posted only after the
    // lock is released.
    if (!notice.isEmpty())
        PostRiskNotice(notice);
    close();
}

// Drops the edits simply by not applying them: no other slot writes to the line before "确定".
void PanelFlatOption::on_pushButton_cancel_clicked()
{
    close();
}

void PanelFlatOption::on_groupbutton_price_clicked(int id)
{
    // Exactly one input is enabled at a time: id 0 opens the price field and id 1 the level box.
    // The disabled one keeps its content, so switching back loses nothing.
    editPrice->setEnabled(id == 0);
    comboLevel->setEnabled(id != 0);
}

void PanelFlatOption::on_check_auto_hedge_clicked()
{
    // Read on "确定".
}
