/*
 * Shows positions above funds and holds the application's trading mode at 1 until the user
 * confirms. The constructor builds both panels and changes the mode last. The confirm slot sets it
 * to 0, so closing by the title bar leaves it at 1. The quit slot closes at once or asks first,
 * depending on the dialog's own mode, which is separate from the trading mode.
 */
#include "ui/shell/DialogAccountPosition.h"

#include "foundation/DialogSeam.h"
#include "net/ApplicationOTC_Client.h"
#include "ui/shell/AccountPanels.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The application's trading mode: 0 trading, 1 research (-1 before login).
void SetTradingMode(int mode)
{
    // Without a current application the mode change is simply skipped.
    if (ApplicationOTC_Client* app = ApplicationOTC_Client::Current())
        app->StartMode = mode;
}

} // namespace

DialogAccountPosition::DialogAccountPosition(int mode, QWidget* parent)
    : QDialog(parent)
    , mode(mode)
{
    setWindowTitle(QStringLiteral("账户持仓与资金"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(1200, 800);

    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("pushButton_quit"));
    connect(quit, &QPushButton::clicked, this, &DialogAccountPosition::on_pushButton_quit_clicked);
    auto* confirm = new QPushButton(QStringLiteral("确认"), this);
    confirm->setObjectName(QStringLiteral("pushButton_confirm"));
    connect(confirm, &QPushButton::clicked, this, &DialogAccountPosition::on_pushButton_confirm_clicked);
    confirm->setDefault(true);

    const AccountPanelMakers& makers = GetAccountPanelMakers();
    // Each panel is decided on its own: an installed maker wins, an empty one falls back to the
    // plain table.
    QWidget* positions = makers.positions ? makers.positions(this) : MakeStorePositionsTable(this);
    QWidget* funds = makers.funds ? makers.funds(this) : MakeStoreFundsTable(this);

    auto* layout = new QVBoxLayout(this);
    // A maker may return null; that panel is then left out.
    if (positions)
        layout->addWidget(positions);
    if (funds)
        layout->addWidget(funds);
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(500, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(quit);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    SetTradingMode(1);
}

DialogAccountPosition::~DialogAccountPosition() = default;

void DialogAccountPosition::on_pushButton_confirm_clicked()
{
    SetTradingMode(0);
    // Closing gives the exec() result Rejected, the same as the title bar's close button. A caller
    // tells a confirmation by the trading mode, not by the result.
    close();
}

void DialogAccountPosition::on_pushButton_quit_clicked()
{
    if (mode == 1) {
        close();
        return;
    }
    if (Dialogs::Question(this, QStringLiteral("请确认退出"), QStringLiteral("若账户信息不符，请与管理员联系。"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    // The program ends through its caller, so the network and speech threads
    // stop in order.
    quitRequested = true;
    // The value 2 differs from Rejected (0) and Accepted (1). The flag is set before done(), so
    // slots run by finished() already see it.
    done(QuitResult);
}
