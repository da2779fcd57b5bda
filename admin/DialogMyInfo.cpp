/*
 * Shows the logged-in user's profile and lets it be edited, with a second dialog that displays the
 * card picture. Edits change working values in the dialog, and EditedFields gathers these for the
 * opening snapshot, the change test on cancel and the update message. Nick names are checked by
 * the server before they are taken over, and a save is finished by a later reply; nickPending and
 * savePending tell which replies this dialog waits for. The password and the black list go through
 * dialogs of their own, outside that update.
 */
#include "admin/DialogMyInfo.h"

#include "admin/CardPicture.h"
#include "admin/DialogBlackList.h"
#include "admin/ProfileMessages.h"
#include "foundation/DialogSeam.h"
#include "foundation/ImageHelpers.h"
#include "net/ClientFacade.h"
#include "net/DataSignal.h"
#include "net/DialogChangePassword.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Replaces an empty value for display only; the working value itself stays empty.
QString Shown(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("无") : value;
}

} // namespace

// Runs the viewer modally from within the constructor, so a caller only has to create it and the
// window is already closed when the constructor returns.
DialogShowPicture::DialogShowPicture(const QByteArray& bytes) : QDialog(nullptr), picture(bytes)
{
    setWindowTitle(QStringLiteral("名片"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setFixedSize(430, 430);
    auto* grid = new QGridLayout(this);
    label = new QLabel(this);
    label->setFixedSize(400, 400);
    grid->addWidget(label, 0, 0);
    const QPixmap pixmap = CardPicturePixmap(picture);
    // A 1000 x 500 picture gets a 400 x 200 label. Bytes without a picture give an empty size, and
    // the label then stays blank.
    const QSize fitted = FitPictureLabel(pixmap.size(), 400);
    if (!fitted.isEmpty()) {
        label->setFixedSize(fitted);
        // Stretches the pixmap to the label; the proportions hold because the label was sized to
        // the same ratio.
        label->setScaledContents(true);
        label->setPixmap(pixmap);
    }
    Dialogs::Exec(this);
}

// Copies the editable texts, builds three boxes of rows, fills them with ShowInfo and connects to
// the hub last.
DialogMyInfo::DialogMyInfo() : QDialog(nullptr), user(CurrentUserInfo())
{
    userName = user.UserName;
    nickName = user.NickName;
    wechat = user.WechatNO;
    email = user.Email;
    // Must follow the four assignments above, since EditedFields reads them. The snapshot is what
    // cancel compares against.
    opened = EditedFields();
    setWindowTitle(QStringLiteral("我的信息"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(400, 500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    auto makeBox = [this](const QString& title) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        grid->setVerticalSpacing(2);
        grid->setContentsMargins(6, 4, 6, 4);
        return std::make_pair(box, grid);
    };
    // Adds a caption, a value and, if the button text is not empty, a button tied to the slot.
    // Rows without a button can pass a null slot because it is then never used.
    auto addRow = [this](QGridLayout* grid, int row, const QString& caption, QWidget* value,
                         const QString& button, void (DialogMyInfo::*slot)()) {
        grid->addWidget(new QLabel(caption, this), row, 1);
        grid->addWidget(value, row, 4);
        if (!button.isEmpty()) {
            auto* push = new QPushButton(button, this);
            connect(push, &QPushButton::clicked, this, slot);
            grid->addWidget(push, row, 7);
        }
    };
    // A wide label has a fixed width, so a long value cannot push the button beside it out of
    // place.
    auto makeLabel = [this](bool wide) {
        auto* label = new QLabel(this);
        if (wide)
            label->setFixedWidth(150);
        return label;
    };
    idLabel = makeLabel(true);
    passwordLabel = makeLabel(true);
    rejectLabel = makeLabel(false);
    blackCountLabel = makeLabel(true);
    nameLabel = makeLabel(true);
    nickLabel = makeLabel(true);
    wechatLabel = makeLabel(true);
    emailLabel = makeLabel(true);
    roleLabel = makeLabel(false);
    stateLabel = makeLabel(false);
    createdLabel = makeLabel(false);
    expireLabel = makeLabel(false);
    // Serves as the value of the card row: its text tells whether there is a picture, and a click
    // opens it.
    cardButton = new QPushButton(this);
    cardButton->setFlat(true);
    cardButton->setMinimumWidth(150);
    cardButton->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    connect(cardButton, &QPushButton::clicked, this, &DialogMyInfo::on_pushButton_mattachment_clicked);

    auto account = makeBox(QStringLiteral("账号信息"));
    addRow(account.second, 0, QStringLiteral("用户账户"), idLabel, QString(), nullptr);
    addRow(account.second, 1, QStringLiteral("密码"), passwordLabel, QStringLiteral("修改"),
           &DialogMyInfo::on_pushButton_modify_password_clicked);
    addRow(account.second, 2, QStringLiteral("是否拒收消息"), rejectLabel, QStringLiteral("修改"),
           &DialogMyInfo::on_pushButton_modify_isReject_clicked);
    addRow(account.second, 3, QStringLiteral("黑名单数"), blackCountLabel, QStringLiteral("黑名单"),
           &DialogMyInfo::on_pushButton_blackList_clicked);
    auto personal = makeBox(QStringLiteral("个人中心"));
    addRow(personal.second, 0, QStringLiteral("用户名称"), nameLabel, QStringLiteral("修改"),
           &DialogMyInfo::on_pushButton_modify_name_clicked);
    addRow(personal.second, 1, QStringLiteral("昵称"), nickLabel, QStringLiteral("修改"),
           &DialogMyInfo::on_pushButton_modify_nick_name_clicked);
    addRow(personal.second, 2, QStringLiteral("微信"), wechatLabel, QStringLiteral("绑定"),
           &DialogMyInfo::on_pushButton_bind_wechat_clicked);
    addRow(personal.second, 3, QStringLiteral("邮箱"), emailLabel, QStringLiteral("填写"),
           &DialogMyInfo::on_pushButton_input_email_clicked);
    addRow(personal.second, 4, QStringLiteral("名片"), cardButton, QStringLiteral("上传"),
           &DialogMyInfo::on_pushButton_upload_clicked);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    connect(save, &QPushButton::clicked, this, &DialogMyInfo::on_pushButton_save_clicked);
    connect(cancel, &QPushButton::clicked, this, &DialogMyInfo::on_pushButton_cancel_clicked);
    personal.second->addWidget(save, 5, 3);
    personal.second->addWidget(cancel, 5, 6);
    auto rights = makeBox(QStringLiteral("账号权限"));
    addRow(rights.second, 0, QStringLiteral("角色"), roleLabel, QString(), nullptr);
    addRow(rights.second, 1, QStringLiteral("状态"), stateLabel, QString(), nullptr);
    addRow(rights.second, 2, QStringLiteral("创建日期"), createdLabel, QString(), nullptr);
    addRow(rights.second, 3, QStringLiteral("到期日期"), expireLabel, QString(), nullptr);
    layout->addWidget(account.first, 3);
    layout->addWidget(personal.first, 6);
    layout->addWidget(rights.first, 12);
    // The stretch shares out the spare height only: the boxes with buttons are not
    // squeezed below their rows (the fixed 400 x 500 leaves little to share).
    for (QGroupBox* box : {account.first, personal.first})
        box->setMinimumHeight(box->sizeHint().height());

    // Needs all labels and the card button to exist already.
    ShowInfo();
    for (QLabel* label : {idLabel, passwordLabel, rejectLabel, blackCountLabel, nameLabel, nickLabel, wechatLabel,
                          emailLabel})
        label->setAlignment(Qt::AlignCenter);
    // Without a hub the dialog still shows the data, but nick name checks and saves get no answer.
    if (DataSignal* hub = GetDataSignal()) {
        connect(hub, &DataSignal::SigSearchNickName, this, &DialogMyInfo::handle_search_nick_name_from_server);
        connect(hub, &DataSignal::SigDataUpdated, this, &DialogMyInfo::handle_data_updated);
    }
}

// Finds a value label by its row caption. The captions here repeat those given to addRow and must
// be changed together with them; an unknown caption gives a null pointer.
QLabel* DialogMyInfo::ValueLabel(const QString& caption) const
{
    const std::pair<const char*, QLabel*> labels[] = {
        {"用户账户", idLabel},   {"密码", passwordLabel}, {"是否拒收消息", rejectLabel}, {"黑名单数", blackCountLabel},
        {"用户名称", nameLabel}, {"昵称", nickLabel},     {"微信", wechatLabel},         {"邮箱", emailLabel},
        {"角色", roleLabel},     {"状态", stateLabel},    {"创建日期", createdLabel},    {"到期日期", expireLabel}};
    for (const auto& entry : labels) {
        if (caption == QString::fromUtf8(entry.first))
            return entry.second;
    }
    return nullptr;
}

// Rewrites every value label, so it can be called after any change. Names and contact texts come
// from the working values and not from the user record, so edits that are not yet saved survive a
// refresh.
void DialogMyInfo::ShowInfo()
{
    // A fixed mask that says nothing about the length of the password.
    passwordLabel->setText(QStringLiteral("*********"));
    if (user.UserID.isEmpty()) {
        for (QLabel* label : {idLabel, nameLabel, nickLabel, wechatLabel, emailLabel, roleLabel, stateLabel,
                              createdLabel, expireLabel})
            label->setText(QStringLiteral("无"));
        rejectLabel->setText(QStringLiteral("否"));
    } else {
        idLabel->setText(user.UserID);
        nameLabel->setText(userName);
        nickLabel->setText(nickName);
        rejectLabel->setText(user.IsRejected);
        roleLabel->setText(user.Role);
        stateLabel->setText(user.State);
        createdLabel->setText(CreatedDateText(user.created));
        expireLabel->setText(user.Expire);
        wechatLabel->setText(Shown(wechat));
        emailLabel->setText(Shown(email));
    }
    // Outside the branch above, so the card and the black list count are refreshed even for a user
    // without an ID.
    cardButton->setText(HasCardPicture(user.CardPic) ? QStringLiteral("查看附件") : QStringLiteral("无"));
    blackCountLabel->setText(QString::number(SplitNameList(user.BlackList).size()));
}

// Asks for one text and writes out only when it was confirmed and is short enough. Callers pass
// the same string as current and out; that works because current is last used before out is
// assigned. A text of exactly kMaxProfileText characters passes, and so does an empty one.
bool DialogMyInfo::AskText(const QString& prompt, const QString& current, const QString& tooLong, QString& out)
{
    bool ok = false;
    const QString text = Dialogs::GetText(this, QStringLiteral("请输入:"), prompt, QLineEdit::Normal, current, &ok);
    if (!ok)
        return false;
    if (text.size() > kMaxProfileText) {
        Dialogs::Critical(this, QStringLiteral("错误："), tooLong);
        return false;
    }
    out = text;
    return true;
}

void DialogMyInfo::on_pushButton_modify_name_clicked()
{
    // On cancel or a too long text the working name is untouched, so the label needs no update.
    if (AskText(QStringLiteral("用户名:"), userName, QStringLiteral("用户名不能超过32位！"), userName))
        nameLabel->setText(userName);
}

void DialogMyInfo::on_pushButton_bind_wechat_clicked()
{
    if (AskText(QStringLiteral("微信:"), wechat, QStringLiteral("微信号不能超过32位！"), wechat))
        wechatLabel->setText(Shown(wechat));
}

void DialogMyInfo::on_pushButton_input_email_clicked()
{
    if (AskText(QStringLiteral("邮箱:"), email, QStringLiteral("邮箱号不能超过32位！"), email))
        emailLabel->setText(Shown(email));
}

// The change is handled entirely by that dialog; EditedFields has no password, so saving the
// profile does not involve it.
void DialogMyInfo::on_pushButton_modify_password_clicked()
{
    DialogChangePassword dialog(user.UserID, QString());
    Dialogs::Exec(&dialog);
}

// Cannot use AskText, because an empty nick name is refused and an accepted one is not taken over
// at once: it is sent to the server, and label and working value change only when the reply says
// it is free.
void DialogMyInfo::on_pushButton_modify_nick_name_clicked()
{
    bool ok = false;
    const QString name =
        Dialogs::GetText(this, QStringLiteral("请输入:"), QStringLiteral("昵称:"), QLineEdit::Normal, nickName, &ok);
    if (!ok)
        return;
    if (name.size() > kMaxProfileText) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("昵称不能超过32个字！"));
        return;
    }
    if (name.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("昵称不能为空！"));
        return;
    }
    // Set before sending, so that an immediate reply is recognised.
    nickPending = true;
    SendJson(0, 6, NickNameCheck(name), false);
}

void DialogMyInfo::handle_search_nick_name_from_server(QString table, QString data, int status)
{
    // The hub signal may answer a request made elsewhere; without a check of our own under way it
    // is ignored.
    if (!nickPending)
        return;
    // Cleared before the outcomes are examined, so each check accepts one reply, whatever its
    // result.
    nickPending = false;
    if (status == 0) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("修改失败，请再次修改！"));
        return;
    }
    // Data in the reply means the name was found, so it is taken; an empty text means it is free.
    if (!data.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("昵称已存在！"));
        return;
    }
    // In this reply the table argument carries the nick name that was checked, so the accepted
    // name comes from there.
    nickName = table;
    nickLabel->setText(nickName);
}

// Changes the working value only; it reaches the server with the next save, and cancel counts it
// as a change.
void DialogMyInfo::on_pushButton_modify_isReject_clicked()
{
    user.IsRejected = ToggledRejection(user.IsRejected);
    rejectLabel->setText(user.IsRejected);
}

void DialogMyInfo::on_pushButton_blackList_clicked()
{
    // The constructor returns after the black list window has closed. By then a confirmed save has
    // replaced user.BlackList, and ShowInfo recounts it. The list is not part of EditedFields, so
    // it does not trigger the question on cancel.
    DialogBlackList dialog(user.BlackList);
    ShowInfo();
}

void DialogMyInfo::on_pushButton_mattachment_clicked()
{
    if (!HasCardPicture(user.CardPic))
        return;
    // The guard above keeps an empty viewer from opening. The local object is enough, as its
    // constructor runs the window to its end.
    DialogShowPicture viewer(Base64ToBytes(user.CardPic));
}

void DialogMyInfo::on_pushButton_upload_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("上传名片："), QDir::homePath(),
                                                  QStringLiteral("Images (*.jpg *.png *.bmp *.gif)"));
    // Leaving the file dialog without a choice gives an empty path and ends here, with the old
    // card kept.
    if (path.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("未选择名片!"));
        return;
    }
    QByteArray bytes;
    QString error;
    if (!LoadImageFile(bytes, path, error)) {
        Dialogs::Critical(this, QStringLiteral("错误："), error);
        return;
    }
    // Replaced only after the file was loaded. The picture is converted to the stored form at
    // once, so ShowInfo and the viewer read it like a card from the server.
    user.CardPic = CardPictureBase64(bytes);
    ShowInfo();
}

// Gathers the current state from two places: the four texts come from the working values, while
// ID, rejection flag and card come from user, where their slots change them directly. A new
// editable field has to be added here and in the comparison on cancel.
ProfileFields DialogMyInfo::EditedFields() const
{
    ProfileFields fields;
    fields.UserID = user.UserID;
    fields.UserName = userName;
    fields.NickName = nickName;
    fields.IsRejected = user.IsRejected;
    fields.Email = email;
    fields.WechatNO = wechat;
    fields.CardPic = user.CardPic;
    return fields;
}

// Sends all the fields, changed or not, including the whole Base64 card. The dialog stays open
// until handle_data_updated receives the result.
void DialogMyInfo::on_pushButton_save_clicked()
{
    savePending = true;
    SendJsonFragmented(15, 8, ProfileUpdate(EditedFields()));
}

void DialogMyInfo::on_pushButton_cancel_clicked()
{
    // Compares field by field with the opening snapshot, so a value changed and then set back does
    // not raise the question. UserID is left out because it cannot be edited here.
    const ProfileFields now = EditedFields();
    const bool changed = now.UserName != opened.UserName || now.NickName != opened.NickName ||
                         now.IsRejected != opened.IsRejected || now.Email != opened.Email ||
                         now.WechatNO != opened.WechatNO || now.CardPic != opened.CardPic;
    if (changed && Dialogs::Message(QMessageBox::Information, this, QStringLiteral("提示："), QStringLiteral("是否保存？"),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes)
        on_pushButton_save_clicked();
    // Has to come after the save slot, which sets the flag. The dialog closes without waiting, and
    // the cleared flag keeps a late reply from opening a message for it.
    savePending = false;
    close();
}

void DialogMyInfo::handle_data_updated(QString table, int status)
{
    // The signal reports updates of other tables too; only a user table update during our own save
    // counts.
    if (!savePending || table != QLatin1String("account_user_login"))
        return;
    // Cleared before a message box opens, since further signals can arrive while the box is shown
    // and must not be handled as a second reply.
    savePending = false;
    // A positive status is success and closes the dialog. The failures below leave it open with
    // the edits kept, so the user can correct them and save again.
    if (status > 0) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("保存成功！"));
        close();
        return;
    }
    // Another user took the name after it was checked: the server refuses it.
    if (status == kNickNameTaken) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("保存失败，昵称已存在！"));
        return;
    }
    Dialogs::Information(this, QStringLiteral("错误："), QStringLiteral("保存失败！"));
}
