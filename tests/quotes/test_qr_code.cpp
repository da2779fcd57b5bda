/*
 * Checks the QR code round trip: parameter lines are joined into a link, drawn as a bitmap,
 * decoded from the image and cut back into lines. The free functions are tested first, then
 * PanelQRCode through its button handlers. Those tests call the handlers directly and queue
 * answers in ScriptedDialogs beforehand, then read from Seen() which dialogs appeared and in what
 * order. Tests of the price button register a counting factory under 32 to detect an opened
 * window, and clear it at the end because the registry is shared.
 */
#include "quotes/PanelQRCode.h"
#include "quotes/QRCode.h"

#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "quotes/QuotePanels.h"
#include "quotes/QuoteSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <qrencode.h>

namespace {

// For "x=a=1|b" the cut removes "x=" and leaves "a=1|b", then the bar becomes a line break:
// "a=1\nb".
TEST(QRTextToParams, CutsAtTheFirstEqualsAndSplitsAtBars)
{
    const struct { const char* name; QString in; QString out; } cases[] = {
        {"link", "https://h/mp-offqr?params=a|b", "a\nb"},
        {"second equals stays", "x=a=1|b", "a=1\nb"},
        {"no equals kept whole", "a|b|", "a\nb\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        QString text = c.in;
        EXPECT_EQ(QRTextToParams(text), c.out) << c.name;
        // The argument is changed in place as well as returned, so callers must pass a string they
        // can afford to lose.
        EXPECT_EQ(text, c.out) << c.name;
    }
}

// "a\nb\n" becomes "a|b|" and loses its last bar. "a\n\n" becomes "a||" and loses just one, so the
// empty second line survives as "a|".
TEST(BuildQRLink, JoinsLinesAndDropsOneTrailingBar)
{
    EXPECT_EQ(BuildQRLink("https://h", "a\nb\n"), "https://h/mp-offqr?params=a|b");
    EXPECT_EQ(BuildQRLink("https://h", "a\n\n"), "https://h/mp-offqr?params=a|");
    EXPECT_EQ(BuildQRLink("https://h", ""), "https://h/mp-offqr?params=");
}

// BMP fields are little-endian and some sit at unaligned offsets; qFromLittleEndian handles both
// on any host. The caller must make sure the bytes exist, which the size assertion below does.
quint32 U32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 U16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

TEST(WriteQRBmp, WritesTheBitmapModuleByModuleAndDecodesBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("码.bmp");
    const QString text = "abcdefghij"; // 10 bytes at level H: version 2, 25 modules
    QString error = "unchanged";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(WriteQRBmp(text, file, error));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("qrcode has generated in"), std::string::npos);
    EXPECT_EQ(error, "unchanged");

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // 25 modules at 8 pixels give a side of 200, so 54 header bytes + 200 * 200 * 3 = 120054. A
    // row takes 600 bytes, already a multiple of four, so BMP needs no row padding.
    ASSERT_EQ(b.size(), 120054);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(U32(b, 2), 120054u);
    EXPECT_EQ(U32(b, 6), 0u);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(qint32(U32(b, 18)), 200);
    // A negative height marks the rows as stored top-down, which lets the pixel loop index them by
    // y directly.
    EXPECT_EQ(qint32(U32(b, 22)), -200);
    EXPECT_EQ(U16(b, 26), 1u);
    EXPECT_EQ(U16(b, 28), 24u);
    for (int at = 30; at < 54; at += 4)
        EXPECT_EQ(U32(b, at), 0u) << "offset " << at;

    // Every pixel against the encoder's own module matrix.
    QRcode* code = QRcode_encodeString("abcdefghij", 0, QR_ECLEVEL_H, QR_MODE_8, 1);
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(code->width, 25);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            // Bit 0 of a module byte is its colour, and the other bits hold unrelated flags, hence
            // the mask. Pixel x = 15 falls in module 15 / 8 = 1, and 199 in module 24, the last.
            const bool black = code->data[(y / 8) * 25 + x / 8] & 1;
            const char expected = black ? 0 : char(255);
            // Mismatches are counted and checked once, so a shifted image gives one failure
            // instead of thousands.
            for (int k = 0; k < 3; ++k)
                wrong += b[54 + (y * 200 + x) * 3 + k] != expected;
        }
    QRcode_free(code);
    EXPECT_EQ(wrong, 0);

    QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(DecodeQRImage(image), text);
}

TEST(WriteQRBmp, TooLongTextAndMissingFolderFail)
{
    QString error = "unchanged";
    testing::internal::CaptureStdout();
    // Each character takes three bytes in UTF-8, so 640 of them make 1920 bytes, above the 1273
    // that the largest code holds at level H. This failure is printed but leaves error alone,
    // unlike the missing folder below.
    EXPECT_FALSE(WriteQRBmp(QString(640, QChar(0x4E2D)), "/tmp/never.bmp", error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NULL returned");
    EXPECT_EQ(error, "unchanged");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteQRBmp("a", "/no/such/folder/q.bmp", error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open file");
    EXPECT_EQ(error, "文件路径不存在！");
}

TEST(DecodeQRImage, BlankPictureHasNoText)
{
    QImage blank(100, 100, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it must be filled before it counts as blank.
    blank.fill(Qt::white);
    EXPECT_TRUE(DecodeQRImage(blank).isEmpty());
}

TEST(PanelQRCode, WritesThePngAndReadsTheLinkBack)
{
    RegisterQuotePanels();
    QWidget* made = MainWindowHooks::QRCodePanel();
    auto* panel = qobject_cast<PanelQRCode*>(made);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "二维码");
    // A second call returns the same widget, so the panel and its state are shared between
    // callers.
    EXPECT_EQ(MainWindowHooks::QRCodePanel(), made);

    QTemporaryDir dir;
    const QString file = dir.filePath("q.png");
    panel->SetText("结构:雪球\n期限:1Y\n");
    {
        ScriptedDialogs dialogs;
        // Answers are used in order: the text for the file name prompt, then Ok for the success
        // box.
        dialogs.Text(file).Button(QMessageBox::Ok);
        panel->on_pushButton_write_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[0].title, "输入图片名称：");
        EXPECT_EQ(dialogs.Seen()[1].text, "生成成功！");
    }
    EXPECT_EQ(panel->Path(), file);
    // Rewritten as PNG; the decoded link carries the lines joined by bars.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(4), QByteArray("\x89PNG"));
    // Compares just the end, because the start of the link comes from the settings.
    EXPECT_TRUE(panel->Text().endsWith("/mp-offqr?params=结构:雪球|期限:1Y")) << panel->Text().toStdString();
    ASSERT_NE(panel->CurrentImage(), nullptr);
    // The image stays full size (8 pixels a module); the label shows it at its own width.
    EXPECT_EQ(panel->CurrentImage()->width() % 8, 0);
    ASSERT_FALSE(panel->ImageLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(panel->ImageLabel()->pixmap(Qt::ReturnByValue).width(), 500);
}

TEST(PanelQRCode, RefusesLongTextsAndWrongSuffixes)
{
    PanelQRCode panel;
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        // 641 is one past the limit and is refused before a file name is asked for, hence a single
        // dialog. The 640 below passes the length check and gets as far as the suffix check.
        panel.SetText(QString(641, 'a'));
        panel.on_pushButton_write_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, "字符串过长，无法生成二维码！");
    }
    {
        ScriptedDialogs dialogs;
        // The suffix check is case-sensitive: "q.png" is accepted in the test above, "q.PNG" is
        // not.
        dialogs.Text("/tmp/q.PNG").Button(QMessageBox::Ok);
        panel.SetText(QString(640, 'a'));
        panel.on_pushButton_write_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[1].text, "存储格式错误！");
    }
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        panel.on_pushButton_scale_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, "提示");
    }
}

TEST(PanelQRCode, PictureWithoutCodeWarnsAndEmptiesTheText)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("blank.png");
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(file));
    PanelQRCode panel;
    // Starts with some text, so that the emptying can be seen.
    panel.SetText("old");
    ScriptedDialogs dialogs;
    dialogs.Files({file}).Button(QMessageBox::Ok);
    panel.on_pushButton_load_clicked();
    panel.on_pushButton_read_clicked();
    EXPECT_TRUE(panel.Text().isEmpty());
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, "未能从图片中读取信息!");
}


// 定价 without a code to read: one box that says what is missing, and no pricing window.
TEST(PanelQRCode, PriceWithoutACodeSaysWhatIsMissingAndOpensNoWindow)
{
    QTemporaryDir dir;
    const QString blankFile = dir.filePath("blank.png");
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(blankFile));
    const QString notAPicture = dir.filePath("note.png");
    {
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
    }
    struct Case
    {
        QString file;   // empty: nothing chosen (the default path holds no picture)
        QString text;
    } const cases[] = {
        {QString(), "找不到二维码图片:\n" + QuoteSettings::OfferedQRImagePath() + "\n请先点击“选择文件”。"},
        {dir.filePath("missing.png"), "找不到二维码图片:\n" + dir.filePath("missing.png") + "\n请先点击“选择文件”。"},
        {notAPicture, "打开图像失败!"},
        {blankFile, "未能从图片中读取信息!"},
    };
    PanelQRCode window;
    PanelQRCode* panel = &window;
    int made = 0;
    // The lambda holds a reference to the local counter, so the factory must be cleared before
    // this test returns.
    RegisterPanelFactory(32, [&made]() -> QWidget* {
        ++made;
        return new QWidget;
    });
    // The cases share one panel, and loading changes the path it remembers, so the case with
    // nothing chosen has to run first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ScriptedDialogs dialogs;
        if (!c.file.isEmpty())
            dialogs.Files({c.file});
        // This Ok is for a box that loading may raise and the one further down is for the price
        // box. An answer may be left over when loading stays silent.
        dialogs.Button(QMessageBox::Ok);
        if (!c.file.isEmpty())
            panel->on_pushButton_load_clicked();
        // Loading a file that is no picture has said so already.
        const size_t before = dialogs.Seen().size();
        dialogs.Button(QMessageBox::Ok);
        panel->on_pushButton_price_clicked();
        ASSERT_EQ(dialogs.Seen().size(), before + 1);
        EXPECT_EQ(dialogs.Seen().back().text, c.text);
        EXPECT_EQ(made, 0);
    }
    RegisterPanelFactory(32, {});
}

// A code of nothing is refused where it would be made (it said "生成成功！"),
// and one read back without parameters opens no pricing window (it opened
// one on a leg of "-" dated 2000-01-01).
TEST(PanelQRCode, ACodeWithoutParametersIsNeitherMadeNorPriced)
{
    PanelQRCode panel;
    // Empty text, blank lines and a link that stops after its equals sign all come down to no
    // parameters.
    for (const char* text : {"", "  \n", "https://www.brennic.cn/mp-offqr?params="}) {
        SCOPED_TRACE(text);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        panel.SetText(QString::fromUtf8(text));
        panel.on_pushButton_write_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, "无期权参数，无法生成二维码！");
    }

    QTemporaryDir dir;
    const QString file = dir.filePath("empty.png");
    QString error;
    // Calls the writer directly, since the panel refuses to make such a code.
    ASSERT_TRUE(WriteQRBmp(BuildQRLink(QuoteSettings::QRLinkEndpoint(), QString()), file, error))
        << error.toStdString();
    int made = 0;
    RegisterPanelFactory(32, [&made]() -> QWidget* {
        ++made;
        return new QWidget;
    });
    ScriptedDialogs dialogs;
    dialogs.Files({file}).Button(QMessageBox::Ok);
    panel.on_pushButton_load_clicked();
    panel.on_pushButton_price_clicked();
    // The file choice and one message: loading and decoding went through without a box of their
    // own.
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, "二维码中无期权参数!");
    EXPECT_EQ(made, 0);
    RegisterPanelFactory(32, {});
}

// 定价 looks first where 生成 offers to save: the configured folder when it
// exists, else the working folder a file dialog falls back to (定价 looked in
// the missing folder and never found what was saved).
TEST(PanelQRCode, PriceLooksWhereWriteOffersToSave)
{
    PanelQRCode panel;
    ScriptedDialogs dialogs;
    // An empty name ends the write without a file; what matters here is the path the prompt
    // offered.
    dialogs.Text(QString()).Button(QMessageBox::Ok);
    panel.SetText("结构:雪球\n");
    panel.on_pushButton_write_clicked();
    ASSERT_FALSE(dialogs.Seen().empty());
    // The offered path must equal the one the panel reads from, so a code saved under the
    // suggestion is found by 定价 without choosing a file.
    EXPECT_EQ(dialogs.Seen()[0].text, panel.Path());
    EXPECT_TRUE(QFileInfo(panel.Path()).absoluteDir().exists()) << panel.Path().toStdString();
}

} // namespace
