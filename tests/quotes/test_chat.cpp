/*
 * Checks the chat window from the message text it parses to the boxes and labels the user sees.
 * Rows built by a helper go either straight to the parser or into the window's server handlers,
 * called directly, so that no server has to answer. Boxes are answered by a scripted queue that
 * also records them, and the message list is read back through its labels. The window tests share
 * one fixture that sets the poll interval and registers the panels before it fetches the window,
 * then resets the registry and deletes the window. The last test repeats those steps by hand to
 * check the window's size.
 */
#include "quotes/ChatMessages.h"
#include "quotes/PanelChat.h"
#include "quotes/PanelQRCode.h"
#include "quotes/QuotePanels.h"
#include "pricing_ui/PricingHooks.h"

#include <QApplication>

#include "foundation/ImageHelpers.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/QMatchComboBox.h"
#include "ui/widgets/WindowFit.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextCursor>
#include <QTextImageFormat>

#include <gtest/gtest.h>

namespace {

const QString kHouse = QStringLiteral("Brennic估值");

// Builds one row of eight fields joined by ";||;". The fourth field follows from the content:
// Row("7", "甲", "你好") gives type "0" and an empty sixth field, while a row with a picture gets
// type "1".
QString Row(const QString& id, const QString& sender, const QString& message, const QString& content = QString())
{
    return QStringList{id, sender, "me", content.isEmpty() ? "0" : "1", message, content, "0", "20260105 10:00:00"}
        .join(";||;");
}

TEST(ChatProtocol, RowsNeedEightFieldsAndSearchQuotesOnce)
{
    // Three rows go in and two come out, because the middle one has only two fields. The lone
    // semicolon in "x;y" must survive, since only the longer marks separate fields and rows.
    const auto messages =
        ChatProtocol::ParseMessages(Row("7", "甲", "你好") + ";$$;" + "1;||;short" + ";$$;" + Row("8", "乙", "x;y"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Id, 7);
    EXPECT_EQ(messages[0].Sender, "甲");
    EXPECT_EQ(messages[1].Message, "x;y");
    EXPECT_EQ(messages[1].SendTime, "20260105 10:00:00");
    EXPECT_TRUE(ChatProtocol::ParseMessages("").empty());

    EXPECT_EQ(ChatProtocol::SearchRequest("O'Neil")["sql"].toObject()["sql"].toString(),
              "select NickName from account_user_login where NickName='O''Neil'");
    EXPECT_EQ(ChatProtocol::FoundName("'Brennic估值';$$;"), kHouse);
    EXPECT_TRUE(ChatProtocol::IsBlackListed("a;;b", "b"));
    EXPECT_FALSE(ChatProtocol::IsBlackListed("a;b", "c"));
    // An empty list must not count as holding the empty name.
    EXPECT_FALSE(ChatProtocol::IsBlackListed("", ""));
}

QString PictureContent(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ImageBytesToBase64(bytes);
}

class ChatWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One hour in milliseconds, so no poll comes due while a test runs. It is set before
        // GetPanel fetches the window.
        PanelChat::SetPollInterval(3600000);
        RegisterQuotePanels();
        chat = qobject_cast<PanelChat*>(GetPanel(82));
        ASSERT_NE(chat, nullptr);
    }
    void TearDown() override
    {
        // The registry leaves the one chat window alone.
        ResetPanelRegistryForTests();
        delete chat;
    }

    // Reads the labels of one object name as text, with "<picture>" standing for a label that
    // holds a pixmap. A picture that was not decoded therefore shows up as its fallback text.
    QStringList Labels(PanelOneChat* one, const QString& name) const
    {
        QStringList out;
        for (QLabel* label : one->MessageList()->findChildren<QLabel*>(name))
            out << (label->pixmap(Qt::ReturnByValue).isNull() ? label->text() : QStringLiteral("<picture>"));
        return out;
    }

    PanelChat* chat = nullptr;
};

TEST_F(ChatWindow, OpensWithTheHouseDeskAndShowsEachMessageInItsSendersConversation)
{
    EXPECT_EQ(chat->windowTitle(), "场外衍生品学习交流");
    EXPECT_EQ(GetPanel(82), chat);
    EXPECT_TRUE(chat->Polling());
    ASSERT_NE(chat->Chat(kHouse), nullptr);

    // Four rows for two senders: plain text with markup in it, text from the desk, a small
    // picture, and content one character over the limit. The separator after the last row must not
    // yield a further message.
    const QString data = Row("1", "甲", "<b>一</b>") + ";$$;" + Row("2", kHouse, "二") + ";$$;" +
                         Row("3", "甲", "", PictureContent(40, 20)) + ";$$;" +
                         Row("4", "甲", "", QString(ChatProtocol::kMaxPictureChars + 1, 'A')) + ";$$;";
    chat->on_processing_receive_chat_message_from_server("chat", data, 1);
    // The desk's conversation was open already, so only the one for 甲 is added, and it takes the
    // first tab.
    EXPECT_EQ(chat->ChatCount(), 2);
    PanelOneChat* first = chat->Chat("甲");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(chat->Tabs()->tabText(0), "甲");
    // Peer text stays plain text; an oversized picture is not decoded.
    EXPECT_EQ(Labels(first, "text"), QStringList{"<b>一</b>"});
    EXPECT_EQ(Labels(first, "pic"), (QStringList{"<picture>", "[图片无法显示]"}));
    for (QLabel* label : first->MessageList()->findChildren<QLabel*>("text"))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(Labels(chat->Chat(kHouse), "text"), QStringList{"二"});

    // A refused status opens nothing.
    chat->on_processing_receive_chat_message_from_server("chat", Row("5", "丙", "x"), 0);
    EXPECT_EQ(chat->Chat("丙"), nullptr);
}

TEST_F(ChatWindow, SendResultsAndSearchesShowTheirBoxes)
{
    const struct { int status; const char* text; } cases[] = {
        {0, "发送失败，请重新发送！"},
        {-1, "发送失败，接收者不存在！"},
        {-2, "发送失败，接收者拒绝接收所有消息！"},
        {-3, "发送失败，接收者拒绝接收您的消息！"},
    };
    for (const auto& c : cases) {
        // A new script for each status, so the count of boxes seen starts at zero each time.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        chat->on_processing_send_chat_message_from_server("chat", kHouse, c.status);
        ASSERT_EQ(dialogs.Seen().size(), 1u) << c.status;
        EXPECT_EQ(dialogs.Seen()[0].title, "错误：");
        EXPECT_EQ(dialogs.Seen()[0].text, c.text);
    }
    {
        ScriptedDialogs dialogs;
        // Success shows no box, and neither does a failure for a name that has no open
        // conversation.
        chat->on_processing_send_chat_message_from_server("chat", kHouse, 1);
        chat->on_processing_send_chat_message_from_server("chat", "无人", 0);
        EXPECT_TRUE(dialogs.Seen().empty());
    }
    {
        ScriptedDialogs dialogs;
        // One answer for each of the three boxes: the search click itself, a reply of status 1
        // with no name in it, and a reply of status 0.
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        chat->NameBox()->setCurrentText("别人");
        chat->on_pushButton_search_clicked();
        chat->on_processing_search_talker_name_from_server("account_user_login", "", 1);
        chat->on_processing_search_talker_name_from_server("account_user_login", "", 0);
        ASSERT_EQ(dialogs.Seen().size(), 3u);
        EXPECT_EQ(dialogs.Seen()[0].title, "目前测试阶段");
        EXPECT_EQ(dialogs.Seen()[1].text, "无此用户！");
        EXPECT_EQ(dialogs.Seen()[2].text, "查找失败，请重新查找！");
    }
    // The name arrives in quotes and the conversation opens under the bare name. The search box
    // must also be left without entries.
    chat->on_processing_search_talker_name_from_server("account_user_login", "'丁'", 1);
    EXPECT_NE(chat->Chat("丁"), nullptr);
    EXPECT_EQ(chat->NameBox()->count(), 0);
}

TEST_F(ChatWindow, ComposedTextAndPictureBecomeSeparateMessagesInOrder)
{
    PanelOneChat* one = chat->Chat(kHouse);
    ASSERT_NE(one, nullptr);
    // No nick name: the user is told, nothing is shown or sent.
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        one->SendText("结构:雪球");
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, "请在用户信息中设置唯一的昵称");
    }
    one->Input()->clear();
    one->on_pushButton_send_clicked(); // empty input: nothing happens
    EXPECT_EQ(one->MessageList()->count(), 0);

    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The image is stored under the same name that the format below refers to; otherwise the
    // document could not resolve the inserted picture.
    one->Input()->document()->addResource(QTextDocument::ImageResource, QUrl("pic.png"), image);
    QTextCursor cursor(one->Input()->document());
    cursor.insertText("abc");
    QTextImageFormat format;
    format.setName("pic.png");
    cursor.insertImage(format);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok); // not logged in: each send refused
        one->on_pushButton_send_clicked();
        // Two boxes mean two sends, one for the text and one for the picture, though both were
        // composed in one input.
        EXPECT_EQ(dialogs.Seen().size(), 2u);
    }
    // Both messages stand in the list although their sends were refused, and the input is emptied.
    // The text carries a leading line break.
    EXPECT_EQ(Labels(one, "text"), QStringList{"\nabc"});
    EXPECT_EQ(Labels(one, "pic"), QStringList{"<picture>"});
    EXPECT_TRUE(one->Input()->toPlainText().isEmpty());
}

} // namespace

namespace {

TEST_F(ChatWindow, PricingHooksReachTheChatAndTheQRPanel)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok); // no nick name without a login: the one text is refused
    // The hook reports true even though the send behind it is refused: the result does not tell
    // whether the text went out.
    ASSERT_TRUE(PricingHooks::SendChatTexts("乙", {"结构:雪球"}));
    ASSERT_NE(chat->Chat("乙"), nullptr);
    EXPECT_EQ(chat->Tabs()->tabText(0), "乙");
    EXPECT_EQ(dialogs.Seen().size(), 1u);

    ASSERT_TRUE(PricingHooks::ShowQrText("结构:雪球\n"));
    // The hook hands back no window, so the panel is looked for among the top-level widgets.
    // Hidden ones are passed over.
    PanelQRCode* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* qr = qobject_cast<PanelQRCode*>(w); qr && qr->isVisible())
            shown = qr;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Text(), "结构:雪球\n");
    shown->hide();
}

} // namespace

// The pricing panel's "先问问Brennic估值" opens the chat window as the menu
// does: sized to the screen, so its lower part is not cut off below it.
TEST(ChatFromPricing, OpensFittedToTheScreenOnTheValuationDesksConversation)
{
    PanelChat::SetPollInterval(3600000);
    // This test runs without the fixture, so it clears whatever registrations are left before
    // making its own.
    ResetPanelRegistryForTests();
    RegisterQuotePanels();
    // With no texts the conversation is still opened and nothing is sent, which is why no box is
    // scripted here.
    ASSERT_TRUE(PricingHooks::SendChatTexts(kHouse, {}));
    // Not through GetPanel here: that would fit the window itself.
    PanelChat* chat = PanelChat::Instance();
    ASSERT_NE(chat, nullptr);
    const QSize room = ScreenRoomForWindows();
    EXPECT_LE(chat->width(), room.width());
    EXPECT_LE(chat->height(), room.height());
    EXPECT_NE(chat->Chat(kHouse), nullptr);
    ResetPanelRegistryForTests();
    delete chat;
}
