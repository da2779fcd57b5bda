/*
 * Runs the profile and black-list dialogs against a desk server with user demo logged in, and
 * checks what was stored by reading the desk's database file directly. A slot that asks the server
 * returns before the reply, so the tests pump events until a label, a box or the window's
 * visibility shows that it came. ScriptedDialogs supplies the inputs and answers in the order
 * queued. The tests outside the ProfileDialogs fixture cover the empty profile, the text limits
 * and the card picture without a server.
 */
#include "ClientTestSupport.h"

#include "admin/CardPicture.h"
#include "admin/DialogBlackList.h"
#include "admin/DialogMyInfo.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTemporaryDir>

using ClientTest::HubRecorder;
using ClientTest::PumpUntil;

namespace {

QByteArray PictureBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Returns the first row's columns joined with '|', a NULL column as an empty part. A file that
// cannot be opened and a query without a row both give an empty string, so callers compare with a
// text that is not empty.
QString DeskValue(const QString& file, const QString& sql)
{
    QString value;
    {
        // The connection and query objects must be gone before removeDatabase(), or Qt warns that
        // the connection is still in use; hence the inner block.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "profile_check");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(sql, db);
            QStringList values;
            if (query.next())
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i).toString();
            value = values.join('|');
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("profile_check");
    return value;
}

class ProfileDialogs : public ClientTest::DeskClientTest
{
protected:
    void SetUp() override
    {
        DeskClientTest::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so its failure has to be looked
        // for here before env is used.
        if (HasFatalFailure())
            return;
        env->App().SetLoginRequest(ClientTest::MakeLoginRequest("demo", "demo123"));
        env->App().Login();
        ASSERT_TRUE(env->WaitConnected());
        // Being connected is not enough: the dialogs show the user's record, so the tests wait
        // until it names demo.
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QLatin1String("demo"); }));
    }

    HubRecorder hub;
};

} // namespace

TEST_F(ProfileDialogs, NickNameCheckThenSaveStoresTheProfileOnTheServer)
{
    DialogMyInfo dialog;
    dialog.show();
    EXPECT_EQ(dialog.ValueLabel("用户账户")->text(), "demo");
    EXPECT_EQ(dialog.ValueLabel("黑名单数")->text(), "1");
    EXPECT_EQ(dialog.ValueLabel("邮箱")->text(), "无");

    ScriptedDialogs dialogs;
    dialogs.Text("交易员二").Button(QMessageBox::Ok);
    dialog.on_pushButton_modify_nick_name_clicked();
    ASSERT_TRUE(PumpUntil([&] { return dialogs.Seen().size() == 2; }));
    EXPECT_EQ(dialogs.Seen()[1].text, "昵称已存在！");

    // The quote and the backslash must come through the check, the save and the database
    // unchanged.
    dialogs.Text("新'昵称\\");
    dialog.on_pushButton_modify_nick_name_clicked();
    ASSERT_TRUE(PumpUntil([&] { return dialog.ValueLabel("昵称")->text() == "新'昵称\\"; }));

    // The three answers serve the name input, the 微信 input and the box after the save. An empty 微信
    // text is accepted without a box.
    dialogs.Text("新名字").Text("").Button(QMessageBox::Ok);
    dialog.on_pushButton_modify_name_clicked();
    dialog.on_pushButton_bind_wechat_clicked();
    EXPECT_EQ(dialog.ValueLabel("微信")->text(), "无");
    EXPECT_EQ(dialog.ValueLabel("是否拒收消息")->text(), "否");
    dialog.on_pushButton_modify_isReject_clicked();
    EXPECT_EQ(dialog.ValueLabel("是否拒收消息")->text(), "是");
    dialog.on_pushButton_save_clicked();
    ASSERT_TRUE(PumpUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialogs.Seen().back().text, "保存成功！");
    // Five columns make four bars; the last two stand before the empty Email and WechatNO.
    EXPECT_EQ(DeskValue(desk.DataFile(), "select UserName, NickName, IsRejected, Email, WechatNO from "
                                           "account_user_login where UserID='demo'"),
              "新名字|新'昵称\\|是||");
}

// A name free at the check but taken by another user before the save: the
// server refuses it and the dialog says so, staying open.
TEST_F(ProfileDialogs, ANickNameTakenBeforeTheSaveIsRefused)
{
    DialogMyInfo dialog;
    dialog.show();
    ScriptedDialogs dialogs;
    dialogs.Text("抢先").Button(QMessageBox::Ok);
    dialog.on_pushButton_modify_nick_name_clicked();
    ASSERT_TRUE(PumpUntil([&] { return dialog.ValueLabel("昵称")->text() == "抢先"; }));
    {
        // Gives the name to trader2 behind the dialog's back, after the check has passed and
        // before the save, over a connection of its own.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "profile_take");
        db.setDatabaseName(desk.DataFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("update account_user_login set NickName = '抢先' where UserID = 'trader2'"));
        db.close();
    }
    QSqlDatabase::removeDatabase("profile_take");
    dialog.on_pushButton_save_clicked();
    ASSERT_TRUE(PumpUntil([&] { return dialogs.Seen().size() == 2; }));
    EXPECT_EQ(dialogs.Seen()[1].text, "保存失败，昵称已存在！");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(DeskValue(desk.DataFile(), "select NickName from account_user_login where UserID='demo'"), "演示用户");
}

TEST_F(ProfileDialogs, BlackListSaveNamesUnknownNickNamesThenStoresTheList)
{
    QString text = "交易员二;;ghost;";
    ScriptedDialogs dialogs;
    dialogs
        .Then([&](const Dialogs::Request& request) {
            auto* dialog = qobject_cast<DialogBlackList*>(request.dialog);
            EXPECT_EQ(dialog->Table()->rowCount(), 2);
            dialog->on_pushButton_save_clicked();
            // Events are pumped inside the handler, because the constructor that runs it has not
            // returned yet; the reply must reach the dialog while it is open.
            EXPECT_TRUE(PumpUntil([&] { return dialogs.Seen().size() == 2; }));
            // Fix the list: drop the unknown name, add one with blanks and a repeat.
            dialog->Table()->setCurrentCell(1, 0);
            dialog->on_pushButton_remove_security_clicked();
            dialog->on_pushButton_add_security_clicked();
            dialog->Table()->setItem(1, 0, new QTableWidgetItem(" 停用用户 "));
            dialog->on_pushButton_add_security_clicked();
            dialog->Table()->setItem(2, 0, new QTableWidgetItem("交易员二"));
            // The row added here stays empty, so the save has four rows to reduce to two names:
            // blanks trimmed, the repeat and the empty row dropped.
            dialog->on_pushButton_add_security_clicked();
            dialog->on_pushButton_save_clicked();
            EXPECT_TRUE(PumpUntil([&] { return dialogs.Seen().size() == 3; }));
            return Dialogs::Answer();
        })
        .Button(QMessageBox::Ok)
        .Button(QMessageBox::Ok);
    DialogBlackList dialog(text);
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[1].text, "保存失败,无效的用户昵称：ghost！");
    EXPECT_EQ(dialogs.Seen()[2].text, "保存成功！");
    // A successful save writes the cleaned list back into the caller's string, joined with single
    // semicolons.
    EXPECT_EQ(text, "交易员二;停用用户");
    EXPECT_EQ(DeskValue(desk.DataFile(), "select BlackList from account_user_login where UserID='demo'"),
              "交易员二;停用用户");
}

TEST(ProfileDialog, NobodyLoggedInShowsEmptyValues)
{
    DialogMyInfo dialog;
    for (const char* caption : {"用户账户", "用户名称", "昵称", "微信", "邮箱", "角色", "状态"})
        EXPECT_EQ(dialog.ValueLabel(QString::fromUtf8(caption))->text(), "无") << caption;
    EXPECT_EQ(dialog.ValueLabel("是否拒收消息")->text(), "否");
    EXPECT_EQ(dialog.ValueLabel("黑名单数")->text(), "0");
    EXPECT_EQ(dialog.CardButton()->text(), "无");
    EXPECT_EQ(dialog.size(), QSize(400, 500));

    ScriptedDialogs dialogs;
    // 33 characters are refused with a box and leave the label as it was; 32, the longest allowed,
    // go in without one.
    dialogs.Text(QString(33, 'x')).Button(QMessageBox::Ok).Text(QString(32, 'x'));
    dialog.on_pushButton_input_email_clicked();
    EXPECT_EQ(dialogs.Seen()[1].text, "邮箱号不能超过32位！");
    EXPECT_EQ(dialog.ValueLabel("邮箱")->text(), "无");
    dialog.on_pushButton_input_email_clicked();
    EXPECT_EQ(dialog.ValueLabel("邮箱")->text(), QString(32, 'x'));
}

// A user who uploaded nothing reads "无", whatever the server keeps for it.
TEST_F(ProfileDialogs, ACardNeverUploadedSaysSo)
{
    // A registered user's row as the server sends it: no card is a NULL column.
    QStringList fields;
    for (int i = 0; i < 18; ++i)
        fields << QStringLiteral("'x'");
    fields[0] = QStringLiteral("'demo'");
    // Field 13 is the card. Its bare NULL arrives in the record as the text "NULL", which is not
    // empty, so the dialog must know it as no card.
    fields[13] = QStringLiteral("NULL");
    env->App().SetUserInfoFromReply(
        QJsonObject{{"table", "account_user_login"}, {"data", fields.join(QLatin1Char(','))}, {"downloadLimit", "10"}});
    ASSERT_EQ(CurrentUserInfo().CardPic, "NULL");
    DialogMyInfo dialog;
    EXPECT_EQ(dialog.CardButton()->text(), "无") << dialog.Record().CardPic.left(40).toStdString();
}

TEST(ProfileDialog, OnlyAStoredPictureCountsAsACard)
{
    // A null pixmap still writes bytes to the stream, so its Base64 text is not empty though it
    // holds no picture.
    QByteArray none;
    QDataStream out(&none, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << QPixmap();
    const struct { const char* label; QString stored; bool picture; } cases[] = {
        {"empty", QString(), false},
        {"database null", QStringLiteral("NULL"), false},
        {"dash", QStringLiteral("-"), false},
        {"no picture in the stream", QString::fromLatin1(none.toBase64()), false},
        {"a picture", CardPictureBase64(PictureBytes(20, 10)), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasCardPicture(c.stored), c.picture) << c.label;
}

TEST(ProfileDialog, CardPictureUploadsAndShowsFitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("card.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PictureBytes(1000, 500));
    file.close();

    DialogMyInfo dialog;
    ScriptedDialogs dialogs;
    QSize shown;
    // The label is measured inside the handler, while the picture window is open. 1000 by 500
    // fitted to 400 gives 400 by 200.
    dialogs.Files({path}).Then([&shown](const Dialogs::Request& request) {
        shown = static_cast<DialogShowPicture*>(request.dialog)->PictureLabel()->size();
        return Dialogs::Answer();
    });
    dialog.on_pushButton_upload_clicked();
    EXPECT_EQ(dialog.CardButton()->text(), "查看附件");
    EXPECT_FALSE(dialog.Record().CardPic.isEmpty());
    dialog.on_pushButton_mattachment_clicked();
    EXPECT_EQ(shown, QSize(400, 200));

    // The stored stream: marker 1 and a PNG at the 5.12 stream version.
    const QByteArray stream = QByteArray::fromBase64(dialog.Record().CardPic.toLatin1());
    // The length is passed because the literal starts with a zero byte, which would end it as a C
    // string.
    EXPECT_EQ(stream.left(4), QByteArray("\0\0\0\1", 4));
    EXPECT_EQ(stream.mid(4, 4), QByteArray("\x89PNG", 4));
    EXPECT_EQ(CardPicturePixmap(stream).size(), QSize(1000, 500));

    // The longer side becomes 400 and the other follows: 500 * 400 / 1000 = 200. A smaller picture
    // is enlarged too, 300 to 400.
    EXPECT_EQ(FitPictureLabel(QSize(500, 1000), 400), QSize(200, 400));
    EXPECT_EQ(FitPictureLabel(QSize(300, 300), 400), QSize(400, 400));
    EXPECT_TRUE(CardPicturePixmap("junk").isNull());
    dialogs.Result(0);
    DialogShowPicture broken("junk");  // opens and closes with an empty label
    EXPECT_TRUE(broken.PictureLabel()->pixmap(Qt::ReturnByValue).isNull());
}
