/*
 * Works the problem-report panel through its own widgets: the form is filled, 提交 is clicked, a
 * reply arrives through the data hub, and the boxes, the form and the submit lock are checked. A
 * report that passes the length checks becomes pending, and only then does a reply for
 * log_user_bug count. A refusal leaves the form as typed; an acceptance clears and hides it and
 * locks the button for 120 ticks. The first tests emit the reply on a hub of their own, the later
 * ones get it from a local desk server and read its database. Answers to boxes must be queued
 * before the action that opens them.
 */
#include "ui/shell/PanelBugReport.h"

#include "net/ClientTestSupport.h"

#include "foundation/ImageHelpers.h"
#include "net/ClientFacade.h"
#include "net/DataSignal.h"
#include "net/OTCClient.h"
#include "net/ProtocolJson.h"
#include "support/ScriptedDialogs.h"
#include "ui/capture/ScreenShot.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/mainwindow/UiPanels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QtTest/QTest>

#include <memory>

namespace {

// Encodes a plain 40 x 20 picture in memory. Equal arguments give equal bytes, so a test can call
// it again to get the expected value; PNG is lossless, which keeps the colour exact after
// decoding.
QByteArray PictureBytes(const QColor& colour, const char* format = "PNG")
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// setPlainText replaces the whole document, pictures included, so a test has to insert its
// pictures after this call.
void Fill(PanelBugReport& panel, const QString& contact, const QString& title, const QString& description)
{
    panel.Contact()->setText(contact);
    panel.Title()->setText(title);
    panel.Description()->setPlainText(description);
}

// Delivers the panel's own timer event directly, so a countdown of 120 steps needs no waiting. The
// timer must be running, because its id is read from the panel.
void CountdownTick(PanelBugReport& panel)
{
    QTimerEvent event(panel.CountdownTimerId());
    QCoreApplication::sendEvent(&panel, &event);
}

// A panel on a hub of its own; the hub is the process hub while it lives.
class BugReportPanel : public ::testing::Test
{
protected:
    // The hub is installed before a test body creates its panel, because the panel connects to the
    // hub. The destructor's body runs before the member is destroyed, so the process pointer is
    // cleared while the hub still exists.
    BugReportPanel() { SetDataSignal(&hub); }
    ~BugReportPanel() override { SetDataSignal(nullptr); }

    // A report the checks let through, sent (nowhere: no application object).
    void Submit(PanelBugReport& panel)
    {
        Fill(panel, "13800000000", "行情不刷新", "打开后一直空白");
        panel.SubmitButton()->click();
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(panel.IsReportPending());
    }

    // Tests emit SigDataInserted on this hub in place of a server's reply.
    DataSignal hub;
};

} // namespace

TEST_F(BugReportPanel, IsBuiltAsTheFormWithItsStartingState)
{
    PanelBugReport panel;
    EXPECT_EQ(panel.parent(), nullptr);
    EXPECT_EQ(panel.windowTitle(), "建议与意见");
    EXPECT_EQ(panel.size(), QSize(400, 600));
    QStringList kinds;
    for (int i = 0; i < panel.ContactKind()->count(); ++i)
        kinds << panel.ContactKind()->itemText(i);
    EXPECT_EQ(kinds, QStringList({"电话", "邮箱", "QQ", "微信"}));
    EXPECT_TRUE(panel.PictureText().isEmpty());
    EXPECT_EQ(panel.Overlay(), nullptr);
    // Id -1 means that no countdown runs; the counter already stands at its full 120.
    EXPECT_EQ(panel.CountdownTimerId(), -1);
    EXPECT_EQ(panel.Countdown(), 120);
    EXPECT_TRUE(panel.StatusLabel()->text().isEmpty());
    EXPECT_TRUE(panel.StatusLabel()->alignment() & Qt::AlignRight);
    EXPECT_FALSE(panel.IsReportPending());

    auto* grid = qobject_cast<QGridLayout*>(panel.layout());
    ASSERT_NE(grid, nullptr);
    // A widget that spans several cells is found at each of them, which is how the tests below
    // prove the spans: Contact covers (0, 2) and (0, 3). An empty cell gives null.
    auto at = [grid](int row, int column) -> QWidget* {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        return item ? item->widget() : nullptr;
    };
    // Yields the caption of a label or button. An empty cell or another kind of widget gives an
    // empty string, since qobject_cast accepts null.
    auto text = [&](int row, int column) -> QString {
        QWidget* w = at(row, column);
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text();
        if (auto* button = qobject_cast<QPushButton*>(w))
            return button->text();
        return QString();
    };
    EXPECT_EQ(text(0, 0), "您的联系方式：");
    EXPECT_EQ(at(0, 1), panel.ContactKind());
    EXPECT_EQ(at(0, 2), panel.Contact());
    EXPECT_EQ(at(0, 3), panel.Contact());
    EXPECT_EQ(text(1, 0), "问题简述：");
    EXPECT_EQ(at(2, 0), panel.Title());
    EXPECT_EQ(at(2, 3), panel.Title());
    EXPECT_EQ(text(3, 0), "问题详细描述：");
    EXPECT_EQ(at(4, 0), panel.Description());
    EXPECT_EQ(text(5, 0), "截屏");
    EXPECT_EQ(at(5, 0)->toolTip(), "可按下Alt+PrintScreen截取当前窗口");
    EXPECT_EQ(text(5, 1), "剪贴板");
    EXPECT_EQ(text(5, 3), "上传文件");
    EXPECT_EQ(text(6, 0), "关闭");
    EXPECT_EQ(at(6, 3), panel.SubmitButton());
    EXPECT_EQ(text(6, 3), "提交");
    EXPECT_EQ(at(7, 1), panel.StatusLabel());
    EXPECT_EQ(at(7, 3), panel.StatusLabel());

    // The panel has to be visible first, otherwise the check after the click on 关闭 would hold
    // without the click.
    panel.show();
    qobject_cast<QPushButton*>(at(6, 0))->click();
    EXPECT_FALSE(panel.isVisible());
}

// The second request for id 137 must return the same address, so what a user has typed outlives a
// repeated opening.
TEST_F(BugReportPanel, RegistryOpensOneKeptPanelForItsId)
{
    RegisterUiPanels();
    QWidget* window = GetPanel(137);
    auto* panel = qobject_cast<PanelBugReport*>(window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(GetPanel(137), window);
    ResetPanelRegistryForTests();
}

// Each check of the submit button, in order; a refusal sends nothing.
TEST_F(BugReportPanel, SubmitChecksContactTitleAndDescriptionLengths)
{
    // The limit counts characters, not bytes: these 64 take 192 bytes in UTF-8 and pass, and one
    // more "x" makes 65 and is refused.
    const QString chinese64 = QString(64, QChar(0x95EE));  // 问
    // The rows take both limits from each side: 64 and 65 for the title, 1024 and 1025 for the
    // description. A contact of blanks counts as empty, but a title of blanks is let through, and
    // an empty description is allowed.
    const struct
    {
        const char* name;
        QString contact;
        QString title;
        QString description;
        const char* refusal;  // null: sent
    } cases[] = {
        {"emptyContact", "", "标题", "", "请填写联系方式！"},
        {"blankContact", "  \t ", "标题", "", "请填写联系方式！"},
        {"emptyTitle", "qq123", "", "", "问题简述不能为空！"},
        {"title65", "qq123", chinese64 + "x", "", "问题简述不能超过64个字！"},
        {"description1025", "qq123", "标题", QString(1025, QChar(0x63CF)), "问题描述不能超过1024个字！"},
        {"title64Description1024", "qq123", chinese64, QString(1024, QChar(0x63CF)), nullptr},
        {"blankTitle", "qq123", "   ", "", nullptr},
    };
    for (const auto& c : cases) {
        PanelBugReport panel;
        Fill(panel, c.contact, c.title, c.description);
        ScriptedDialogs dialogs;
        if (c.refusal)
            dialogs.Button(QMessageBox::Ok);
        panel.SubmitButton()->click();
        if (c.refusal) {
            // This has to be fatal, because the lines below index the first dialog.
            ASSERT_EQ(dialogs.Seen().size(), 1u) << c.name;
            EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical) << c.name;
            EXPECT_EQ(dialogs.Seen()[0].title, "错误：") << c.name;
            EXPECT_EQ(dialogs.Seen()[0].text, c.refusal) << c.name;
        } else {
            EXPECT_TRUE(dialogs.Seen().empty()) << c.name;
        }
        EXPECT_EQ(panel.IsReportPending(), c.refusal == nullptr) << c.name;
        // The title stays even when the report was sent; clearing the form waits for the server's
        // acceptance.
        EXPECT_EQ(panel.Title()->text(), c.title) << c.name;
    }
}

TEST_F(BugReportPanel, DescriptionIsItsBlocksJoinedAndItsFirstPicture)
{
    const QByteArray red = PictureBytes(Qt::red);
    const QByteArray blue = PictureBytes(Qt::blue);
    QTextEdit edit;
    QString text, picture;

    // Blocks are joined with nothing between them, so the line break is lost.
    edit.setPlainText("第一段\n第二段");
    PanelBugReport::ReadDescription(&edit, text, picture);
    EXPECT_EQ(text, "第一段第二段");
    EXPECT_TRUE(picture.isEmpty());

    edit.clear();
    // The document becomes 前, red, 中 in the first block and blue, 后 in the second, so text stands
    // on both sides of the pictures and the blue one must be passed over.
    edit.insertPlainText("前");
    InsertImageIntoTextEdit(&edit, red, "red.png", 100);
    edit.insertPlainText("中");
    edit.textCursor().insertBlock();
    InsertImageIntoTextEdit(&edit, blue, "blue.png", 100);
    edit.insertPlainText("后");
    PanelBugReport::ReadDescription(&edit, text, picture);
    // Pictures are not text; only the first is sent.
    EXPECT_EQ(text, "前中后");
    // The picture goes out as the bytes that were inserted, not encoded anew, so the Base64 texts
    // can be compared directly.
    EXPECT_EQ(picture, ImageBytesToBase64(red));
    EXPECT_EQ(BytesToPixmap(Base64ToBytes(picture)).toImage().pixelColor(0, 0), QColor(Qt::red));

    // Pictures count nothing against the 1024 characters.
    PanelBugReport panel;
    // The text alone fills the limit. A text document holds a picture as one extra character, so
    // counting the raw document would give 1025 and refuse the report.
    Fill(panel, "qq", "标题", QString(1024, 'x'));
    QTextCursor end = panel.Description()->textCursor();
    end.movePosition(QTextCursor::End);
    panel.Description()->setTextCursor(end);
    InsertImageIntoTextEdit(panel.Description(), blue, "blue.png", 100);
    ScriptedDialogs none;
    panel.SubmitButton()->click();
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_EQ(panel.PictureText(), ImageBytesToBase64(blue));
}

// Replies come through the hub for every window's inserts: only the reply for
// the problem-report table, while a report waits, is the panel's.
TEST_F(BugReportPanel, HandlesOnlyTheReplyToItsOwnPendingReport)
{
    // A status of 0 is a refusal; 1 and 7 both count as acceptance. The table name is compared
    // first, so even a status of 0 for chat_record shows no box.
    const struct
    {
        const char* name;
        bool pending;
        const char* table;
        int status;
        const char* box;  // null: ignored
        bool accepted;
    } cases[] = {
        {"nothingPending", false, "log_user_bug", 1, nullptr, false},
        {"otherTable", true, "inquiry", 1, nullptr, false},
        {"otherTableRefused", true, "chat_record", 0, nullptr, false},
        {"refused", true, "log_user_bug", 0, "提交失败，请重新提交！", false},
        {"accepted", true, "log_user_bug", 1, "您提交的问题我们会尽快解决！", true},
        {"acceptedOtherStatus", true, "log_user_bug", 7, "您提交的问题我们会尽快解决！", true},
    };
    for (const auto& c : cases) {
        PanelBugReport panel;
        panel.show();
        if (c.pending) {
            Submit(panel);
        } else {
            // Without a click on 提交 nothing is pending, but the form gets the same content, so the
            // checks on an untouched form serve these cases too.
            Fill(panel, "13800000000", "行情不刷新", "打开后一直空白");
        }
        // Index 2 and the late picture differ from the starting state, so a form that was reset
        // can be told from one left alone.
        panel.ContactKind()->setCurrentIndex(2);
        InsertImageIntoTextEdit(panel.Description(), PictureBytes(Qt::green), "g.png", 100);

        ScriptedDialogs dialogs;
        if (c.box)
            dialogs.Button(QMessageBox::Ok);
        // Sender and panel live in one thread, so the slot, box included, has finished when the
        // emit returns.
        emit hub.SigDataInserted(c.table, c.status);

        if (!c.box) {
            EXPECT_TRUE(dialogs.Seen().empty()) << c.name;
            EXPECT_EQ(panel.IsReportPending(), c.pending) << c.name;
        } else {
            ASSERT_EQ(dialogs.Seen().size(), 1u) << c.name;
            EXPECT_EQ(dialogs.Seen()[0].icon, c.accepted ? QMessageBox::Information : QMessageBox::Critical) << c.name;
            EXPECT_EQ(dialogs.Seen()[0].title, c.accepted ? "感谢！" : "错误：") << c.name;
            EXPECT_EQ(dialogs.Seen()[0].text, c.box) << c.name;
            EXPECT_FALSE(panel.IsReportPending()) << c.name;
        }
        if (c.accepted) {
            EXPECT_TRUE(panel.PictureText().isEmpty()) << c.name;
            EXPECT_EQ(panel.ContactKind()->currentIndex(), 0) << c.name;
            EXPECT_TRUE(panel.Contact()->text().isEmpty()) << c.name;
            EXPECT_TRUE(panel.Title()->text().isEmpty()) << c.name;
            EXPECT_TRUE(panel.Description()->document()->isEmpty()) << c.name;
            // Acceptance leaves the button disabled and a timer running; the refused and ignored
            // cases below must show neither.
            EXPECT_FALSE(panel.SubmitButton()->isEnabled()) << c.name;
            EXPECT_NE(panel.CountdownTimerId(), -1) << c.name;
            EXPECT_FALSE(panel.isVisible()) << c.name;
        } else {
            EXPECT_EQ(panel.ContactKind()->currentIndex(), 2) << c.name;
            EXPECT_EQ(panel.Contact()->text(), "13800000000") << c.name;
            EXPECT_EQ(panel.Title()->text(), "行情不刷新") << c.name;
            // The inserted picture adds a character of its own to the plain text, so the typed
            // text is searched for, not compared as a whole.
            EXPECT_TRUE(panel.Description()->toPlainText().contains("打开后一直空白")) << c.name;
            EXPECT_TRUE(panel.SubmitButton()->isEnabled()) << c.name;
            EXPECT_EQ(panel.CountdownTimerId(), -1) << c.name;
            EXPECT_TRUE(panel.isVisible()) << c.name;
        }
        // A second reply to the same report finds nothing pending.
        if (c.box) {
            ScriptedDialogs again;
            emit hub.SigDataInserted("log_user_bug", 1);
            EXPECT_TRUE(again.Seen().empty()) << c.name;
        }
    }
}

// Follows the counter from 120 through one tick to 119, through 118 more to 1, and through the
// last one to the unlocked state. The ticks count whether the panel is hidden or shown.
TEST_F(BugReportPanel, SubmitStaysLockedForTheCountdownAlsoWhileClosed)
{
    PanelBugReport panel;
    Submit(panel);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        emit hub.SigDataInserted("log_user_bug", 1);
    }
    ASSERT_NE(panel.CountdownTimerId(), -1);
    EXPECT_FALSE(panel.isVisible());

    // Another timer's events change nothing.
    QTimerEvent other(panel.CountdownTimerId() + 1000);
    // The id differs from the panel's own, so the counter must stay at 120 and the label empty.
    QCoreApplication::sendEvent(&panel, &other);
    EXPECT_EQ(panel.Countdown(), 120);
    EXPECT_TRUE(panel.StatusLabel()->text().isEmpty());

    CountdownTick(panel);
    EXPECT_EQ(panel.StatusLabel()->text(), " 119秒后可再次提交");
    // Reopened within the lock: the countdown shows, "提交" is disabled.
    panel.show();
    EXPECT_FALSE(panel.SubmitButton()->isEnabled());
    for (int i = 0; i < 118; ++i)
        CountdownTick(panel);
    EXPECT_EQ(panel.Countdown(), 1);
    EXPECT_EQ(panel.StatusLabel()->text(), " 1秒后可再次提交");
    EXPECT_FALSE(panel.SubmitButton()->isEnabled());

    // The 120th tick ends the lock: the label is cleared, the timer id returns to -1 and the
    // counter to 120, ready for the next accepted report.
    CountdownTick(panel);
    EXPECT_TRUE(panel.StatusLabel()->text().isEmpty());
    EXPECT_TRUE(panel.SubmitButton()->isEnabled());
    EXPECT_EQ(panel.CountdownTimerId(), -1);
    EXPECT_EQ(panel.Countdown(), 120);
}

TEST_F(BugReportPanel, ClipboardPictureIsInsertedAsJpegNamedTest)
{
    PanelBugReport panel;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Text on the clipboard is no picture, so the click must insert nothing.
    clipboard->setText("no picture");
    panel.on_pushButton_clipboard_clicked();
    QString text, picture;
    PanelBugReport::ReadDescription(panel.Description(), text, picture);
    EXPECT_TRUE(picture.isEmpty());

    QImage image(30, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    clipboard->setImage(image);
    panel.on_pushButton_clipboard_clicked();
    // The document keeps the encoded picture as a resource under the name "test"; reading it back
    // shows the bytes that a report would carry.
    const QVariant resource = panel.Description()->document()->resource(QTextDocument::ImageResource, QUrl("test"));
    const QByteArray bytes = resource.toByteArray();
    ASSERT_FALSE(bytes.isEmpty());
    // FF D8 is the marker that opens a JPEG file.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << "a JPEG file";
    PanelBugReport::ReadDescription(panel.Description(), text, picture);
    EXPECT_EQ(picture, ImageBytesToBase64(bytes));
    // The clipboard is shared by the whole program, so the picture must not stay there for later
    // tests.
    clipboard->clear();
}

TEST_F(BugReportPanel, UploadInsertsAPictureFileOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("shot.png");
    const QString big = dir.filePath("big.bmp");
    {
        // Both files close at the end of this block, which writes their buffered bytes to disk
        // before the panel reads them.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PictureBytes(Qt::yellow));
        QFile large(big);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        // One byte over the limit: 600 * 1024 = 614400. The content is no picture, yet the refusal
        // must name the size.
        large.write(QByteArray(614401, 'x'));
    }
    const struct
    {
        const char* name;
        QString file;  // empty: no file chosen
        const char* refusal;
    } cases[] = {
        {"noFile", "", "未选择bug截图!"},
        {"missing", dir.filePath("gone.png"), "打开图片失败!"},
        {"tooLarge", big, "图片大小不能超过600k!"},
        {"picture", good, nullptr},
    };
    for (const auto& c : cases) {
        PanelBugReport panel;
        ScriptedDialogs dialogs;
        // An empty name goes with false, which stands for a file dialog left without a choice.
        dialogs.Text(c.file, !c.file.isEmpty());
        if (c.refusal)
            dialogs.Button(QMessageBox::Ok);
        panel.on_pushButton_upload_clicked();
        ASSERT_GE(dialogs.Seen().size(), 1u) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].kind, Dialogs::Request::OpenFile) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].title, "上传bug截图：") << c.name;
        EXPECT_EQ(dialogs.Seen()[0].filter, "Images (*.jpg *.png *.bmp *.gif)") << c.name;
        QString text, picture;
        PanelBugReport::ReadDescription(panel.Description(), text, picture);
        if (c.refusal) {
            ASSERT_EQ(dialogs.Seen().size(), 2u) << c.name;
            EXPECT_EQ(dialogs.Seen()[1].title, "错误：") << c.name;
            EXPECT_EQ(dialogs.Seen()[1].text, c.refusal) << c.name;
            EXPECT_TRUE(picture.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(dialogs.Seen().size(), 1u) << c.name;
            // An uploaded file is stored under its path with its bytes unchanged, unlike a
            // clipboard picture, which is turned into a JPEG.
            EXPECT_EQ(panel.Description()->document()->resource(QTextDocument::ImageResource, QUrl(good)).toByteArray(),
                      PictureBytes(Qt::yellow))
                << c.name;
            EXPECT_EQ(picture, ImageBytesToBase64(PictureBytes(Qt::yellow))) << c.name;
        }
    }
}

namespace {

// Sends one mouse event straight to the widget. As Qt defines them, button is the one that caused
// the event and held are those down after it: a move has no button but the left one held, a
// release the reverse. The repaint makes the widget draw at once in the state the event left.
void Mouse(QWidget& w, QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(p), QPointF(p), QPointF(w.mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
    w.repaint();
}

} // namespace

// The panel keeps one overlay, started afresh on every capture; what it
// captures lands in the description and is sent as the report's picture.
TEST_F(BugReportPanel, ScreenCaptureUsesOneOverlayThatHandsItsPictureToTheDescription)
{
    int grabs = 0;
    // Replaces the real screen with a plain picture of 400 x 300, so the result does not depend on
    // the desktop, and counts how often it is asked for.
    ScreenShot::SetScreenSource([&grabs](const QRect&) {
        ++grabs;
        QPixmap screen(400, 300);
        screen.fill(Qt::darkCyan);
        return screen;
    });
    {
        PanelBugReport panel;
        panel.on_pushButton_screen_clicked();
        ScreenShot* overlay = panel.Overlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->parent(), nullptr);
        EXPECT_TRUE(overlay->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay));
        EXPECT_EQ(grabs, 1);

        // Select a part of the screen and hand it over.
        Mouse(*overlay, QEvent::MouseButtonPress, {50, 40}, Qt::LeftButton, Qt::LeftButton);
        Mouse(*overlay, QEvent::MouseMove, {90, 70}, Qt::NoButton, Qt::LeftButton);
        Mouse(*overlay, QEvent::MouseMove, {130, 100}, Qt::NoButton, Qt::LeftButton);
        Mouse(*overlay, QEvent::MouseButtonRelease, {130, 100}, Qt::LeftButton, Qt::NoButton);
        // Calls the slot directly instead of looking for the button on the overlay.
        overlay->onSubmitButtonClicked();
        EXPECT_FALSE(overlay->isVisible());
        QString text, picture;
        PanelBugReport::ReadDescription(panel.Description(), text, picture);
        ASSERT_FALSE(picture.isEmpty());
        const QImage image = BytesToPixmap(Base64ToBytes(picture)).toImage();
        // The selection runs from (50, 40) to (130, 100), which gives 80 x 60.
        EXPECT_EQ(image.size(), QSize(80, 60));
        EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::darkCyan));

        // The next capture reuses the overlay on a fresh screen picture.
        panel.on_pushButton_screen_clicked();
        EXPECT_EQ(panel.Overlay(), overlay);
        EXPECT_TRUE(overlay->isVisible());
        // The overlay is the same object, but the screen was grabbed a second time.
        EXPECT_EQ(grabs, 2);
        overlay->close();
    }
    // The source holds a reference to the local counter, so it must be removed before this
    // function returns.
    ScreenShot::SetScreenSource(nullptr);
}

// ---- Against the local desk server over 127.0.0.1, through the real links.

namespace {

using ClientTest::HubRecorder;
using ClientTest::PumpUntil;

// Reads the rows of log_user_bug, with six columns joined by "|". A database that can't be opened
// gives an empty list, the same as an empty table.
QStringList StoredReports(const QString& file)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bug_report_rows");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query("select User, ContactType, Contact, Title, Description, Version from log_user_bug", db);
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < 6; ++i)
                    values << query.value(i).toString();
                rows << values.join('|');
            }
        }
        db.close();
    }
    // Qt wants no connection or query object alive when a connection is removed, so both live in
    // the block above and are gone by now.
    QSqlDatabase::removeDatabase("bug_report_rows");
    return rows;
}

// Runs the panel against a desk server with a real link. The login request is prepared in SetUp
// but not sent, so a test chooses between LogIn, a link without a login, and no link.
class BugReportServer : public ClientTest::DeskClientTest
{
protected:
    void SetUp() override
    {
        DeskClientTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it must be asked
        // for here before env is used.
        if (HasFatalFailure())
            return;
        env->App().SetLoginRequest(ClientTest::MakeLoginRequest("demo", "demo123"));
    }
    // Returns only after the server has received the request that follows an accepted login; a
    // connected link alone would not prove that the user is logged in.
    void LogIn()
    {
        env->App().Login();
        ASSERT_TRUE(env->WaitConnected());
        // The user-information request follows an accepted login.
        ASSERT_TRUE(desk.Server().WaitForReceived(15, 6, NetTest::kWaitMs));
    }
    // The index counts only messages of type 15 and subtype 10. Beyond the last one an empty
    // object comes back, so a report that was not sent shows up as failed comparisons.
    QJsonObject SentReport(size_t index)
    {
        std::vector<QJsonObject> reports;
        for (const DeskReceived& r : desk.Server().Received())
            if (r.type == 15 && r.subtype == 10)
                reports.push_back(PayloadObject(r.payload));
        return index < reports.size() ? reports[index] : QJsonObject();
    }
    // Sends the kind of reply that follows an insert, type 15 and subtype 11, without an insert
    // having taken place. The status travels as text.
    void PushReply(const QString& table, const char* status)
    {
        const QByteArray bytes = QJsonDocument(QJsonObject{{"table", table}, {"status", status}}).toJson();
        ASSERT_EQ(desk.Server().Push(15, 11, bytes.constData(), bytes.size()), 1);
    }

    HubRecorder hub;  // before the panel, which connects to it
};

} // namespace

TEST_F(BugReportServer, AnAcceptedReportIsStoredByTheServerAndClearsThePanel)
{
    LogIn();
    PanelBugReport panel;
    panel.show();
    panel.ContactKind()->setCurrentText("邮箱");
    // The blanks and the line break are deliberate: the contact is sent trimmed, the title keeps
    // its leading blank, and the two paragraphs arrive joined.
    Fill(panel, "  ops@desk.cn ", " 行情不刷新", "第一段\n第二段");
    InsertImageIntoTextEdit(panel.Description(), PictureBytes(Qt::red), "red.png", 100);

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel.SubmitButton()->click();
    EXPECT_TRUE(panel.IsReportPending());
    // Sending does not lock the button; the lock starts with the acceptance.
    EXPECT_TRUE(panel.SubmitButton()->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Seen().empty(); }));
    EXPECT_EQ(dialogs.Seen()[0].title, "感谢！");
    EXPECT_EQ(dialogs.Seen()[0].text, "您提交的问题我们会尽快解决！");
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.SubmitButton()->isEnabled());
    EXPECT_TRUE(panel.Title()->text().isEmpty());

    const QJsonObject request = SentReport(0);
    const QJsonObject report = request.value("sql").toObject();
    EXPECT_EQ(request.keys(), QStringList({"sql"}));
    // QJsonObject returns its keys sorted, so this list must be in sorted order too, with upper
    // case before lower case.
    EXPECT_EQ(report.keys(), QStringList({"CPU_NO", "CommitTime", "Contact", "ContactType", "Description", "HD_NO",
                                          "ScreenShots", "Title", "User", "Version", "table"}));
    for (const QString& key : report.keys())
        EXPECT_TRUE(report.value(key).isString()) << key.toStdString();
    EXPECT_EQ(report.value("table").toString(), "log_user_bug");
    EXPECT_EQ(report.value("User").toString(), "demo");
    EXPECT_EQ(report.value("ContactType").toString(), "邮箱");
    EXPECT_EQ(report.value("Contact").toString(), "ops@desk.cn");
    EXPECT_EQ(report.value("Title").toString(), " 行情不刷新");
    EXPECT_EQ(report.value("Description").toString(), "第一段第二段");
    EXPECT_EQ(report.value("ScreenShots").toString(), ImageBytesToBase64(PictureBytes(Qt::red)));
    EXPECT_EQ(report.value("Version").toString(), "1.0.1");
    // This value depends on the machine and the commit time on the clock, so only their form is
    // checked.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{16}$").match(report.value("CPU_NO").toString()).hasMatch())
        << report.value("CPU_NO").toString().toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(report.value("CommitTime").toString())
                    .hasMatch());
    EXPECT_EQ(StoredReports(desk.DataFile()),
              QStringList({"demo|邮箱|ops@desk.cn| 行情不刷新|第一段第二段|1.0.1"}));
}

TEST_F(BugReportServer, ARefusedReportKeepsEverythingAndStrayRepliesAreIgnored)
{
    // Gives a link on which nobody has logged in, which the server needs in order to refuse the
    // report below.
    ConnectVerification();
    PanelBugReport panel;
    panel.show();
    Fill(panel, "13800000000", "无法登录", "说明");

    // A reply for another window's insert before anything was sent.
    {
        ScriptedDialogs none;
        PushReply("log_user_bug", "1");
        // Waiting for the signal proves that the reply arrived, so the missing box means it was
        // ignored, not that it was late.
        ASSERT_TRUE(hub.WaitFor("SigDataInserted", 1));
        QCoreApplication::processEvents();
        EXPECT_TRUE(none.Seen().empty());
        EXPECT_EQ(panel.Title()->text(), "无法登录");
    }

    // The server refuses a report from a link where nobody logged in.
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel.SubmitButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Seen().empty(); }));
    EXPECT_EQ(dialogs.Seen()[0].title, "错误：");
    EXPECT_EQ(dialogs.Seen()[0].text, "提交失败，请重新提交！");
    EXPECT_FALSE(panel.IsReportPending());
    EXPECT_EQ(panel.Contact()->text(), "13800000000");
    EXPECT_EQ(panel.Title()->text(), "无法登录");
    EXPECT_EQ(panel.Description()->toPlainText(), "说明");
    EXPECT_TRUE(panel.SubmitButton()->isEnabled());
    EXPECT_TRUE(panel.isVisible());
    // The refusal was real: the server stored no row.
    EXPECT_TRUE(StoredReports(desk.DataFile()).isEmpty());
}

TEST_F(BugReportServer, WhileAReportWaitsOtherTablesRepliesLeaveItAlone)
{
    LogIn();
    PanelBugReport panel;
    panel.show();
    Fill(panel, "qq 12345", "下单失败", "报错");

    // The reply to another window's insert arrives first.
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // Pushed before the click so that it comes ahead of the server's own reply; the recorded order
    // is checked below.
    PushReply("inquiry", "1");
    panel.SubmitButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Seen().empty(); }));
    // Both replies reached the hub, but only one box came up, so the inquiry reply neither ended
    // the wait nor was shown.
    ASSERT_EQ(hub.Named("SigDataInserted").size(), 2u);
    EXPECT_EQ(hub.Named("SigDataInserted")[0].args.value(0).toString(), "inquiry");
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "感谢！");
    EXPECT_EQ(StoredReports(desk.DataFile()), QStringList({"demo|电话|qq 12345|下单失败|报错|1.0.1"}));
}

TEST_F(BugReportServer, WithoutAServerLinkNothingIsSentAndNothingShown)
{
    PanelBugReport panel;
    Fill(panel, "13800000000", "断线", "");
    ScriptedDialogs none;
    // The mark limits the search to what is logged from here on, so an earlier message can't
    // satisfy the check.
    const int mark = NetTest::Log::Mark();
    panel.SubmitButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Server is NOT connected."));
    // A report that could not leave keeps its text in the form.
    EXPECT_EQ(panel.Title()->text(), "断线");
    EXPECT_TRUE(desk.Server().Received().empty());
}
