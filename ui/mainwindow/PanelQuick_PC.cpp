/*
 * Builds the quick-operation panel: a fixed set of buttons, laid out by the current user's stored
 * role. Buttons and row labels are created first as children of the panel; ApplyRole then lets a
 * page take the ones it needs, found by caption, and hides the rest. Being a child of the page
 * instead of the panel is what marks a widget as placed. The layout is settled in the constructor,
 * so a changed role shows only in a newly built panel. Click slots open panels by number or name,
 * or call a window function directly.
 */
#include "ui/mainwindow/PanelQuick_PC.h"

#include "app/UserConfig.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "net/ClientFacade.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/mainwindow/QuickLayout.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// A stored cell beyond this row or column is no arrangement the editor wrote;
// placing it would make the grid allocate that many rows.
constexpr int kMaxCustomPlace = 200;

// Without a primary screen this is a null rectangle, so width and height are 0 and the margins
// built from it vanish.
QRect AvailableScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QString Setting(const char* key)
{
    return GetUserConfig(CurrentUserName(), QString::fromLatin1(key));
}

} // namespace

PanelQuick_PC::PanelQuick_PC()
{
    setWindowTitle(QString::fromUtf8("快捷操作"));
    // The buttons have to exist before the role is applied, since the pages look them up by
    // caption.
    CreateButtons();
    ApplyRole(ParseQuickRole(Setting(kQuickRoleKey)));
}

PanelQuick_PC::~PanelQuick_PC()
{
    // Drops the lookup entries only; Qt deletes the buttons through their parent widgets.
    buttons.clear();
}

// Null for a caption that has no button; both page builders test for it, as a stored caption can
// be arbitrary text.
QAbstractButton* PanelQuick_PC::Button(const QString& caption) const
{
    const auto it = buttons.find(caption);
    return it == buttons.end() ? nullptr : it->second;
}

QPushButton* PanelQuick_PC::NewButton(const QString& caption, const char* name, void (PanelQuick_PC::*slot)())
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

void PanelQuick_PC::CreateButtons()
{
    // Set on the panel, the sheet also reaches buttons and labels after they move to a page,
    // because the page becomes a descendant of the panel.
    setStyleSheet(QuickPanelStyleSheet(AvailableScreen().width()));

    for (const QString& title : QuickRowTitles())
        labels.push_back(new QLabel(title, this));

    // The slot of a button is tied to its caption's position in this list, so the list needs at
    // least 27 entries and a reordering has to be followed here.
    const QStringList& c = QuickButtonCaptions();
    std::vector<QPushButton*> made;
    made.push_back(NewButton(c[0], "pushButton_book", &PanelQuick_PC::on_pushButton_book_clicked));
    made.push_back(NewButton(c[1], "pushButton_evaluation", &PanelQuick_PC::on_pushButton_evaluation_clicked));
    made.push_back(NewButton(c[2], "pushButton_inquiry", &PanelQuick_PC::on_pushButton_inquiry_clicked));
    made.push_back(NewButton(c[3], "pushButton_vanilla", &PanelQuick_PC::on_pushButton_vanilla_clicked));
    made.push_back(NewButton(c[4], "pushButton_structure", &PanelQuick_PC::on_pushButton_structure_clicked));
    made.push_back(NewButton(c[5], "pushButton_vol", &PanelQuick_PC::on_pushButton_vol_clicked));
    made.push_back(NewButton(c[6], "pushButton_price", &PanelQuick_PC::on_pushButton_price_clicked));
    made.push_back(NewButton(c[7], "pushButton_price2", &PanelQuick_PC::on_pushButton_price2_clicked));
    made.push_back(NewButton(c[8], "pushButton_data_market", &PanelQuick_PC::on_pushButton_data_market_clicked));
    QPushButton* createProduct =
        NewButton(c[9], "pushButton_create_product", &PanelQuick_PC::on_pushButton_create_product_clicked);
    createProduct->setStyleSheet(QStringLiteral("background-color:Plum;"));
    made.push_back(createProduct);
    QPushButton* hotProduct =
        NewButton(c[10], "pushButton_hot_product", &PanelQuick_PC::on_pushButton_hot_product_clicked);
    hotProduct->setStyleSheet(QStringLiteral("background-color:Plum;"));
    // Not offered yet: hidden for good, also on the pages that place it.
    hotProduct->setVisible(false);
    made.push_back(hotProduct);
    made.push_back(NewButton(c[11], "pushButton_fuzzy", &PanelQuick_PC::on_pushButton_fuzzy_clicked));
    made.push_back(NewButton(c[12], "pushButton_snow_index", &PanelQuick_PC::on_pushButton_snow_index_clicked));
    made.push_back(
        NewButton(c[13], "pushButton_response_compare", &PanelQuick_PC::on_pushButton_response_compare_clicked));
    made.push_back(NewButton(c[14], "pushButton_copy", &PanelQuick_PC::on_pushButton_copy_clicked));
    made.push_back(NewButton(c[15], "pushButton_NV_compare", &PanelQuick_PC::on_pushButton_NV_compare_clicked));
    made.push_back(NewButton(c[16], "pushButton_trade", &PanelQuick_PC::on_pushButton_trade_clicked));
    made.push_back(NewButton(c[17], "pushButton_algo", &PanelQuick_PC::on_pushButton_algo_clicked));
    made.push_back(NewButton(c[18], "pushButton_arbitrage", &PanelQuick_PC::on_pushButton_arbitrage_clicked));
    made.push_back(NewButton(c[19], "pushButton_monitor", &PanelQuick_PC::on_pushButton_monitor_clicked));
    made.push_back(NewButton(c[20], "pushButton_daily_quote", &PanelQuick_PC::on_pushButton_daily_quote_clicked));
    made.push_back(
        NewButton(c[21], "pushButton_instrument_info", &PanelQuick_PC::on_pushButton_instrument_info_clicked));
    made.push_back(NewButton(c[22], "pushButton_calendar", &PanelQuick_PC::on_pushButton_calendar_clicked));
    made.push_back(NewButton(c[23], "pushButton_settings", &PanelQuick_PC::on_pushButton_settings_clicked));
    made.push_back(NewButton(c[24], "pushButton_bug", &PanelQuick_PC::on_pushButton_bug_clicked));
    made.push_back(NewButton(c[25], "pushButton_info", &PanelQuick_PC::on_pushButton_info_clicked));
    made.push_back(NewButton(c[26], "pushButton_chat", &PanelQuick_PC::on_pushButton_chat_clicked));

    // The caption is the key; if two buttons had the same one, only the later would be found.
    for (QPushButton* button : made)
        buttons[button->text()] = button;
}

// Call once per panel: setLayout does not replace a layout already installed. Roles 0 to 4 have
// their own page, kCustomQuickRole gets the user's arrangement, and every other value falls back
// to page 5.
void PanelQuick_PC::ApplyRole(int role)
{
    QWidget* page = nullptr;
    if (role >= 0 && role <= 4)
        page = CreateRolePage(role);
    else if (role == kCustomQuickRole)
        page = CreateCustomPage();
    else
        page = CreateRolePage(5);

    const QRect screen = AvailableScreen();
    // Margins are 5 % of the available screen: 1920 x 1080 pixels give 96 on each side and 54
    // above and below.
    const int sideWidth = int(0.05 * screen.width());
    const int edgeHeight = int(0.05 * screen.height());

    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(sideWidth, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addWidget(page);
    row->addItem(new QSpacerItem(sideWidth, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* column = new QVBoxLayout;
    column->addItem(new QSpacerItem(5, edgeHeight, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);
    column->addItem(new QSpacerItem(5, edgeHeight, QSizePolicy::Expanding, QSizePolicy::Minimum));
    setLayout(column);

    // What the page did not take stays out of sight: the page has reparented
    // everything it placed.
    for (QLabel* label : labels) {
        // The custom page makes its own title labels, so with it all of the shared labels end up
        // hidden here.
        if (label->parentWidget() == this)
            label->setVisible(false);
    }
    for (const auto& entry : buttons) {
        if (entry.second->parentWidget() == this)
            entry.second->setVisible(false);
    }
}

QWidget* PanelQuick_PC::CreateRolePage(int role)
{
    auto* page = new QWidget;
    // Installed on the page at once, so that addWidget reparents each widget from the panel to the
    // page immediately; ApplyRole relies on this to tell placed widgets from the rest.
    auto* grid = new QGridLayout(page);
    for (const QuickGridCell& cell : QuickRolePage(role)) {
        QWidget* widget = nullptr;
        if (cell.label) {
            for (QLabel* label : labels) {
                if (label->text() == cell.caption)
                    widget = label;
            }
        } else {
            widget = Button(cell.caption);
        }
        // A caption that matches nothing leaves its cell empty and is not logged, unlike on the
        // custom page.
        if (widget)
            grid->addWidget(widget, cell.row, cell.column);
    }
    return page;
}

// Titles and buttons alternate: title i sits in grid row 2i, the buttons of stored row i in grid
// row 2i + 1. Bad cells are skipped one by one, so the rest of the arrangement still shows.
QWidget* PanelQuick_PC::CreateCustomPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    // Empty parts are kept so that positions hold: "A;;C" puts C in grid row 4, above the buttons
    // of stored row 2.
    const QStringList titles = Setting(kQuickTitlesKey).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (int i = 0; i < titles.size(); ++i)
        grid->addWidget(new QLabel(titles[i]), 2 * i, 0);

    const QStringList cells = Setting(kQuickButtonsKey).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString& cell : cells) {
        int row = 0;
        int column = 0;
        QString caption;
        if (!SplitQuickCell(cell, row, column, caption))
            continue;
        QAbstractButton* button = Button(caption.trimmed());
        if (!button) {
            LOG_ERROR("WRONG button:%s", caption.toLocal8Bit().constData());
            continue;
        }
        // A negative place is dropped without a log line; QGridLayout refuses such positions.
        if (row < 0 || column < 0)
            continue;
        // Applies to the stored numbers: row 200 is still accepted and lands in grid row 401.
        if (row > kMaxCustomPlace || column > kMaxCustomPlace) {
            LOG_ERROR("WRONG button place:%s", cell.toLocal8Bit().constData());
            continue;
        }
        // A caption named twice keeps its last place.
        grid->removeWidget(button);
        grid->addWidget(button, 2 * row + 1, column);
    }
    return page;
}

void PanelQuick_PC::on_pushButton_book_clicked() { OpenPanel(131); }
void PanelQuick_PC::on_pushButton_evaluation_clicked() { OpenPanel(134); }
void PanelQuick_PC::on_pushButton_inquiry_clicked() { OpenPanel(85); }
void PanelQuick_PC::on_pushButton_vol_clicked() { OpenPanel(29); }
void PanelQuick_PC::on_pushButton_structure_clicked() { OpenPanel(123); }
void PanelQuick_PC::on_pushButton_vanilla_clicked() { OpenPanel(135); }
void PanelQuick_PC::on_pushButton_create_product_clicked() { OpenPanel(123); }

void PanelQuick_PC::on_pushButton_hot_product_clicked()
{
    Dialogs::Information(this, QStringLiteral("PanelQuick_PC::on_pushButton_hot_product_clicked"),
                         QString::fromUtf8("“当前市场热门的结构化产品”功能尚待实现。"), QMessageBox::Ok);
}

void PanelQuick_PC::on_pushButton_fuzzy_clicked() { OpenPanel(123); }
void PanelQuick_PC::on_pushButton_snow_index_clicked() { OpenPanel(81); }
void PanelQuick_PC::on_pushButton_response_compare_clicked() { ShowSnowballCompare(); }
void PanelQuick_PC::on_pushButton_price_clicked() { OpenPanel(84); }
void PanelQuick_PC::on_pushButton_price2_clicked() { OpenPanel(32); }
void PanelQuick_PC::on_pushButton_data_market_clicked() { OpenPanel(124); }
void PanelQuick_PC::on_pushButton_account_clicked() { RunAccountManagerDialog(); }
void PanelQuick_PC::on_pushButton_fund_inout_clicked() { OpenPanel(91); }
// Opened by a fixed name, so this does not follow a change of the button's caption, unlike the
// algo slot.
void PanelQuick_PC::on_pushButton_copy_clicked() { OpenPanelByName(QString::fromUtf8("复制对冲")); }
void PanelQuick_PC::on_pushButton_NV_compare_clicked() { OpenPanel(113); }
void PanelQuick_PC::on_pushButton_trade_clicked() { ShowTradeWindow(); }

// Uses the clicked button's caption as the panel name, so the caption has to be one that
// OpenPanelByName knows. Called without a QPushButton as sender, it does nothing.
void PanelQuick_PC::on_pushButton_algo_clicked()
{
    if (auto* button = qobject_cast<QPushButton*>(sender()))
        OpenPanelByName(button->text());
}

void PanelQuick_PC::on_pushButton_arbitrage_clicked() { OpenPanelByName(QString::fromUtf8("组合交易")); }

// Opens two windows per click, the trade window first and panel 107 after it.
void PanelQuick_PC::on_pushButton_monitor_clicked()
{
    ShowTradeWindow();
    OpenPanel(107);
}

void PanelQuick_PC::on_pushButton_daily_quote_clicked() { OpenPanel(56); }
void PanelQuick_PC::on_pushButton_stat_clicked() { OpenPanel(108); }
void PanelQuick_PC::on_pushButton_settle_clicked() { OpenPanel(73); }
void PanelQuick_PC::on_pushButton_risk_report_clicked() { OpenPanel(115); }
void PanelQuick_PC::on_pushButton_instrument_info_clicked() { OpenPanel(120); }
void PanelQuick_PC::on_pushButton_calendar_clicked() { OpenPanel(12); }
void PanelQuick_PC::on_pushButton_settings_clicked() { OpenPanel(18); }
void PanelQuick_PC::on_pushButton_bug_clicked() { OpenPanel(137); }
void PanelQuick_PC::on_pushButton_info_clicked() { RunMyInfoDialog(); }
void PanelQuick_PC::on_pushButton_chat_clicked() { OpenPanel(82); }
