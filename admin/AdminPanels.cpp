#include "admin/AdminPanels.h"

#include "admin/DialogAccountManager.h"
#include "admin/DialogMyInfo.h"
#include "admin/PanelAccountFee.h"
#include "admin/PanelBookAccount.h"
#include "admin/PanelPortfolio.h"
#include "admin/UserRegistration.h"
#include "app/records/ZebOTCRspInfo.h"
#include "foundation/DialogSeam.h"
#include "net/PanelLogin.h"
#include "net/PanelUserRegister.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"

namespace {

using LocalUserWriter = int (*)(const char*, uint8_t*, int32_t, int32_t);

// The local creation behind the registration dialog (new rows only) and the
// login dialog's restore (rows already there kept): a failure leaves its
// text in the reply record.
template <LocalUserWriter write>
int WriteLocalUser(const QString& user, ZebOTCRspInfo* result, int32_t account, int32_t date)
{
    ZebOTCRspInfo scratch;
    ZebOTCRspInfo& reply = result ? *result : scratch;
    const QByteArray id = user.toUtf8();
    const int created = write(id.constData(), &reply.ResultCode, account, date);
    if (created != 1)
        RegisterReplyText(reply);
    return created;
}

} // namespace

void RegisterAdminPanels()
{
    RegisterPanelFactory(14, [] { return new PanelBookAccount(0); });
    RegisterPanelFactory(117, [] { return new DialogAccountManager; });
    RegisterPanelFactory(118, [] { return new PanelPortfolio; });
    RegisterPanelFactory(122, [] { return new PanelAccountFee; });

    SetAccountManagerDialogFactory([] { return new DialogAccountManager; });
    SetMyInfoDialogFactory([] { return new DialogMyInfo; });
    SetBookPicker([] {
        PanelBookAccount picker(0);
        picker.selectMode = 1;
        Dialogs::Exec(&picker);
        return picker.selectedAccount;
    });

    // The login dialog's services are replaced as a set: keep those installed before.
    LoginDialogServices services = InstalledLoginDialogServices();
    services.registerUserLocally = WriteLocalUser<RestoreUserLocally>;
    InstallLoginDialogServices(services);
    PanelUserRegister::SetLocalUserCreator(WriteLocalUser<RegisterUserLocally>);
}
