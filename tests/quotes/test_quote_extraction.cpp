/*
 * Checks how quotes and structures are taken out of chat messages. The parser is tested alone; the
 * panel tests append messages to a conversation, select rows and call the extract buttons' slots.
 * A valuation travels from the message text into the response row that has its inquiry number and
 * the chat's own counterparty, while a structure is read from a text or a QR picture. The panel
 * tests share a scratch database installed for the whole program, so the chat is created after it
 * and destroyed before it.
 */
#include "quotes/ChatMessages.h"
#include "quotes/InquiryRecords.h"
#include "quotes/PanelChat.h"
#include "quotes/QRCode.h"
#include "quotes/QuoteExtraction.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/ImageHelpers.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"
#include "support/TestDatabases.h"

#include <QBuffer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kHouse = QStringLiteral("Brennic估值");

// Type follows from content: "1" when a picture is given, "0" for plain text. The send time is
// fixed, so a response time cannot be mistaken for the current one.
ChatMessage Incoming(const QString& sender, const QString& text, const QString& content = QString())
{
    ChatMessage m;
    m.Sender = sender;
    m.Receiver = "me";
    m.Type = content.isEmpty() ? "0" : "1";
    m.Message = text;
    m.Content = content;
    m.SendTime = "20260105 10:00:00";
    return m;
}

TEST(ParseQuoteText, TakesTheTwoKeysFromLinesWithOneColon)
{
    ResponseRow row;
    row.param = "kept";
    ParseQuoteText("定价编号:P1\n理论估值:1:2\n\n其他:x", row);
    EXPECT_EQ(row.InquiryNO, "P1");
    EXPECT_EQ(row.response, ""); // two colons: ignored
    EXPECT_EQ(row.responsetype, "已报价");
    // Seventeen characters are the eight-digit day, a space and hh:mm:ss.
    EXPECT_EQ(row.responsetime.size(), 17);
    EXPECT_EQ(row.param, "kept");
    {
        // The answer is stamped with the desk's day and time.
        const SetClock clock(20310613, (10 * 60 + 30) * 60000);
        // The clock is set in milliseconds of the day: 10 * 60 + 30 = 630 minutes, times 60000.
        // The seconds are left out of the comparison.
        ParseQuoteText("定价编号:P2\n理论估值:98.5", row);
        EXPECT_TRUE(row.responsetime.startsWith("20310613 10:30:")) << row.responsetime.toStdString();
    }
    // The full-width colon separates too. An empty value still overwrites, so the P2 of the
    // previous call does not survive.
    ParseQuoteText("定价编号：", row);
    EXPECT_EQ(row.InquiryNO, "");
    // Both keys are required, and the two kinds of colon may be mixed within one message.
    EXPECT_TRUE(HasQuoteKeys("定价编号：P1\n理论估值:98.5"));
    EXPECT_FALSE(HasQuoteKeys("定价编号:P1"));
}

// Runs against the backend given as the test parameter. The three members depend on each other in
// the order of their declaration: scratch database, connected manager, then chat.
class Extraction : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        scratch = std::make_unique<TestDb::Scratch>(GetParam());
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        manager = std::make_unique<DatabaseManager>();
        TestDb::Configure(*manager, *scratch);
        ASSERT_TRUE(manager->Connect());
        InstallDatabase(manager.get());
        // Set before the chat is constructed, and long enough that no poll comes due while a test
        // counts rows or dialogs.
        PanelChat::SetPollInterval(3600000);
        chat = std::make_unique<PanelChat>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp. The installed pointer is cleared before the manager it points to
        // is deleted. Resetting a null pointer does nothing, so this also works when SetUp stopped
        // early.
        chat.reset();
        InstallDatabase(nullptr);
        manager.reset();
        scratch.reset();
    }
    std::unique_ptr<TestDb::Scratch> scratch;
    std::unique_ptr<DatabaseManager> manager;
    std::unique_ptr<PanelChat> chat;
};

TEST_P(Extraction, ValuationsFromThePartnerUpdateItsResponseAndKeepParamAndNotional)
{
    // The two rows share P1 and differ in counterparty alone, so the number by itself cannot tell
    // which one to update.
    for (const char* party : {"Brennic估值", "甲"}) {
        ResponseRow row;
        row.InquiryNO = "P1";
        row.CounterParty = party;
        row.responsetype = "待回应";
        row.param = "{\"波动率\":\"-\"}";
        row.response = "-";
        row.notional = 5000000;
        ASSERT_TRUE(InsertResponse(row));
    }
    PanelOneChat* house = chat->OpenChat(kHouse);
    house->AppendMessage(true, Incoming(kHouse, "定价编号：P1\n理论估值:98.5"));
    house->AppendMessage(true, Incoming(kHouse, "定价编号:P1")); // no valuation: skipped
    // An own message naming the same number is never read as a quote.
    house->AppendMessage(false, Incoming("me", "定价编号:P1\n理论估值:1"));
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        house->on_pushButton_extract_response_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, "未选中行。");
    }
    // The same click now finds selected rows. The answer stays 98.5: the message without a
    // valuation and the own message with 1 change nothing.
    house->SetAll(true);
    house->on_pushButton_extract_response_clicked();

    // A peer naming the house desk in its text still writes only under its own name.
    PanelOneChat* other = chat->OpenChat("甲");
    other->AppendMessage(true, Incoming("甲", "定价编号:P1\n理论估值:77"));
    other->SetAll(true);
    other->on_pushButton_extract_response_clicked();

    ResponseTable table;
    ASSERT_TRUE(table.Query("response", "where InquiryNO='P1' order by ResponseNO"));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].response, "98.5");
    EXPECT_EQ(table.rows[0].responsetype, "已报价");
    EXPECT_EQ(table.rows[0].param, "{\"波动率\":\"-\"}");
    EXPECT_DOUBLE_EQ(table.rows[0].notional, 5000000);
    EXPECT_EQ(table.rows[1].CounterParty, "甲");
    EXPECT_EQ(table.rows[1].response, "77");
}

TEST_P(Extraction, StructuresComeFromTextsAndQRPictures)
{
    PanelOneChat* house = chat->OpenChat(kHouse);
    QTemporaryDir dir;
    QString error;
    // The link separates its fields with "|", which come back as separate lines.
    ASSERT_TRUE(WriteQRBmp("https://h/mp-offqr?params=结构:雪球|期限:1Y", dir.filePath("q.bmp"), error));
    QFile file(dir.filePath("q.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    house->AppendMessage(true, Incoming(kHouse, "", ImageBytesToBase64(file.readAll())));
    house->AppendMessage(true, Incoming(kHouse, "你好"));

    // Rows: spacer, header, picture, spacer, header, text.
    QString text;
    EXPECT_FALSE(ReadStructureFromChatRow(house->MessageList(), 0, text));
    EXPECT_FALSE(ReadStructureFromChatRow(house->MessageList(), 99, text));
    EXPECT_TRUE(ReadStructureFromChatRow(house->MessageList(), 2, text));
    EXPECT_EQ(text, "结构:雪球\n期限:1Y");

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // Row 5 is the greeting, the text row of the second message, and it holds no structure.
    house->MessageList()->setCurrentRow(5);
    house->on_pushButton_extract_inquiry_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "未能从消息中提取结构信息");
}

// A message that mentions "结构" only in "name:value" lines gives no leg:
// the warning, not an empty pricing window.
TEST_P(Extraction, ColonStructureLinesGiveTheWarning)
{
    PanelOneChat* house = chat->OpenChat(kHouse);
    house->AppendMessage(true, Incoming(kHouse, "结构:雪球\n标的物:000905.SH\n期限:1Y\n敲出障碍价:103%\n敲入障碍价:75%"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // The text is the last row of a message, after its spacer and header.
    house->MessageList()->setCurrentRow(house->MessageList()->count() - 1);
    house->on_pushButton_extract_inquiry_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "提示：");
    EXPECT_EQ(dialogs.Seen()[0].text, "未能从消息中提取结构信息");
}

INSTANTIATE_TEST_SUITE_P(Backends, Extraction,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

} // namespace
