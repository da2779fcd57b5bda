// The about, contact and role dialogs of the main window's menus.
#include "ui/shell/DialogAbout.h"
#include "ui/shell/DialogContact.h"
#include "ui/shell/DialogRoleSelect.h"
#include "ui/shell/ProgramTitle.h"

#include "UiDbSupport.h"
#include "UiTestSupport.h"
#include "app/AppVersion.h"
#include "app/DataDirs.h"
#include "app/DatabaseManager.h"
#include "app/UserConfig.h"
#include "net/ApplicationOTC_Client.h"
#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QButtonGroup>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

using namespace UiTest;

// Chinese throughout, with the day this build was made.
TEST(DialogAbout, ShowsTitleVersionAndBuildInChinese)
{
    DialogAbout dialog;
    const QString title = QString::fromUtf8(kProductTitle);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("关于 ") + title);
    EXPECT_EQ(dialog.minimumSize(), QSize(400, 300));
    EXPECT_EQ(dialog.maximumSize(), QSize(400, 300));
    // Close is the only title bar button wanted; the single EXPECT_FALSE fails if one or more of
    // the other three flags is set.
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // The checks below go by index, so they depend on the order in which the dialog creates its
    // labels. A new or moved label shifts them.
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    // Fatal on purpose: with fewer labels the indexing below would run past the end of the list.
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts[0], "<h2>" + title + " V1.0.1</h2>");
    EXPECT_EQ(texts[1], QStringLiteral("<h3>基于 Qt %1（64 位）</h3>").arg(qVersion()));
    ASSERT_TRUE(texts[2].startsWith(QStringLiteral("构建日期："))) << texts[2].toStdString();
    // mid(5) skips the five characters of the prefix checked above, leaving just the date:
    // "构建日期：2026-03-07" gives "2026-03-07".
    const QDate built = QDate::fromString(texts[2].mid(5), "yyyy-MM-dd");
    // Built no later than this test and not with a stamp of years ago.
    const QDate testBuilt = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), "MMM d yyyy");
    ASSERT_TRUE(built.isValid()) << texts[2].toStdString();
    // testBuilt comes from __DATE__, which pads a one-digit day with a blank. simplified() turns
    // "Mar  7 2026" into "Mar 7 2026" to fit the format, and the C locale reads the English month
    // whatever the system language.
    EXPECT_LE(built, testBuilt);
    EXPECT_GE(built, QDate(2026, 1, 1));
    EXPECT_EQ(texts[3], QStringLiteral("修订版本：606"));
    EXPECT_TRUE(texts[4].contains(QStringLiteral("版权所有"))) << texts[4].toStdString();
    EXPECT_TRUE(texts[4].contains(QLatin1String(kMakerName)));
    EXPECT_TRUE(texts[5].startsWith(QStringLiteral("本程序按“原样”提供"))) << texts[5].toStdString();
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains("Built on") || text.contains("AS IS") || text.contains("2022")) << text.toStdString();
}

// A box without a title of its own shows the program's Chinese title, not the program file's name, and a
// titled window keeps its title alone.
TEST(ProgramTitle, BoxesReadTheProgramsChineseTitle)
{
    // The application name is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QString saved = QCoreApplication::applicationName();
    // Starts from the file name, so that the Chinese title found below can only come from
    // UseProgramTitle().
    QCoreApplication::setApplicationName(QLatin1String(kProgramFileName));
    UseProgramTitle();
    // Qt returns the application name here as long as no display name of its own is set.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString::fromUtf8(kProductTitle));
    // Through the application's name: a display name set apart is appended to
    // every window's title ("账户持仓与资金 — Velk Personal 场外衍生品工作站").
    EXPECT_EQ(QCoreApplication::applicationName(), QString::fromUtf8(kProductTitle));
    QCoreApplication::setApplicationName(saved);
}

namespace {

// A root directory of the test's own, restored afterwards.
class ContactDialog : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so wd is already a fresh empty folder when the
    // root is pointed at it, and no picture from another test or an installed program is found.
    void SetUp() override
    {
        previousRoot = GetRootDir();
        SetRootDir(wd.path());
    }
    // Runs before wd is destroyed, so the root does not stay on a deleted folder.
    void TearDown() override { SetRootDir(previousRoot); }

    QString Picture() const { return PathInRootDir(QStringLiteral("qrcode_8.jpg")); }

    ScopedWorkingDir wd;
    QString previousRoot;
};

} // namespace

// The title bar holds the whole title beside the window's icon and close
// button (it read "Brennic科技…品综合服务商" at 256 pixels).
TEST_F(ContactDialog, IsWideEnoughForItsTitle)
{
    DialogContact dialog(nullptr);
    // Measures in bold, the wider case, because the title bar is drawn by the window system and
    // not by the dialog's own font.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle());
    // Leaves 48 pixels on each side of the title: a title 200 pixels wide needs a dialog of at
    // least 296.
    EXPECT_GE(dialog.width(), title + 2 * 48) << "title " << title << " px";
}

TEST_F(ContactDialog, ShowsThePictureAndTheContactDetails)
{
    // The picture has to be in place before the dialog is constructed, as nothing is reloaded
    // later in the test.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(Picture(), "JPG"));

    // Created before the dialog, so that a message box opened by the dialog's constructor would be
    // recorded too.
    ScriptedDialogs dialogs;
    DialogContact dialog(nullptr);
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_EQ(dialog.height(), 360);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Brennic科技 衍生品综合服务商"));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog.styleSheet(), "QLineEdit { border-color:green; border:1px;}");
    auto* qr = dialog.findChild<QLabel*>(QStringLiteral("label_qrcode"));
    ASSERT_NE(qr, nullptr);
    // The label must hold the picture at its own 64 by 64 pixels, not scaled to the label.
    EXPECT_EQ(qr->pixmap(Qt::ReturnByValue).size(), QSize(64, 64));
    for (const char* name : {"lineEdit_mail", "lineEdit_phone"}) {
        auto* line = dialog.findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(line, nullptr) << name;
        EXPECT_TRUE(line->isReadOnly()) << name;
        // Only asks for some text, so the contact details can change without touching this test.
        EXPECT_FALSE(line->text().isEmpty()) << name;
    }
}

// A missing or unreadable picture leaves its place empty, with one log line,
// and the dialog shows its texts (it showed a box, then nothing).
TEST_F(ContactDialog, MissingOrBrokenPictureLeavesItsPlaceEmpty)
{
    struct Case
    {
        const char* name;
        const char* content;  // null: no file
        const char* logged;   // the warning's text before the path
    };
    // The two failures have different log texts: no file at all, and a file that is there but does
    // not decode.
    const Case cases[] = {
        {"Missing", nullptr, "NOT found bg:"},
        {"NotAPicture", "not a jpeg", "Cannot read the picture "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case left behind. The result is ignored because in the first case
        // there is nothing to remove.
        QFile::remove(Picture());
        if (c.content) {
            ASSERT_TRUE(WriteBytes(Picture(), c.content));
        }
        ScriptedDialogs dialogs;
        // Taken before the dialog is constructed, so that the lines read back below include those
        // its constructor writes.
        const int mark = TestLog::Mark();
        DialogContact dialog(nullptr);

        EXPECT_TRUE(dialogs.Seen().empty());
        auto* qr = dialog.findChild<QLabel*>(QStringLiteral("label_qrcode"));
        ASSERT_NE(qr, nullptr);
        EXPECT_TRUE(qr->pixmap(Qt::ReturnByValue).isNull());
        for (const char* name : {"lineEdit_mail", "lineEdit_phone"}) {
            auto* line = dialog.findChild<QLineEdit*>(QLatin1String(name));
            ASSERT_NE(line, nullptr) << name;
            EXPECT_FALSE(line->text().isEmpty()) << name;
        }
        // The details fill the window: no blank place above them (it took
        // the upper half), none below.
        dialog.show();
        // Lets the layout settle after show(); before that the children's geometry and visibility
        // are not final.
        QApplication::processEvents();
        EXPECT_FALSE(qr->isVisible());
        // Both start at the opposite extreme. If no child is visible, top stays at the dialog's
        // height and the check below fails instead of passing on nothing.
        int top = dialog.height();
        int bottom = 0;
        for (QWidget* child : dialog.findChildren<QWidget*>()) {
            // geometry() is relative to the parent, so only direct children can be compared with
            // the dialog's height.
            if (!child->isVisible() || child->parentWidget() != &dialog)
                continue;
            top = qMin(top, child->geometry().top());
            bottom = qMax(bottom, child->geometry().bottom());
        }
        // Up to 20 pixels of margin are accepted at either end: in a dialog 360 high, content must
        // begin by 20 and reach at least 340.
        EXPECT_LE(top, 20);
        EXPECT_GE(bottom, dialog.height() - 20);
        dialog.hide();

        QStringList warnings;
        for (const QString& line : TestLog::LinesSince(mark)) {
            QChar level;
            QString message;
            // message is filled by ParseLine(), hence the order of the conditions. Filtering by
            // path ignores unrelated lines logged in the meantime.
            if (TestLog::ParseLine(line, &level, &message) && message.contains(Picture()))
                warnings << QString(level) + message;
        }
        // Comparing the whole list checks the level, the text and the path together, and also that
        // the line was written exactly once.
        EXPECT_EQ(warnings, QStringList{QStringLiteral("W") + QLatin1String(c.logged) + Picture()});
    }
}

namespace {

// One stored value of quick_role and the button id that a new dialog must then have checked.
struct RoleCase
{
    const char* name;
    const char* stored;  // null: no row
    int checked;
};

// The application object gives the current user; the user's settings live in
// a real database.
class RoleDialog : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<InstalledDb>(GetParam(), QStringList());
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests can use db
        // without checking it.
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        app = std::make_unique<ApplicationOTC_Client>();
        // The stored settings are keyed by user: this name must match the "alice" used in Stored()
        // and in the tests' own writes.
        app->SetUserName(QStringLiteral("alice"));
    }
    // gtest calls this even after SetUp() has stopped early; resetting an empty pointer does
    // nothing. The application object goes before the database, the reverse of their creation.
    void TearDown() override
    {
        app.reset();
        db.reset();
    }

    // Reads the setting back from the database and not from the dialog, so it shows what was
    // really saved.
    static QString Stored() { return GetUserConfig(QStringLiteral("alice"), QStringLiteral("quick_role")); }

    ScopedWorkingDir wd;
    std::unique_ptr<InstalledDb> db;
    std::unique_ptr<ApplicationOTC_Client> app;
};

// gtest puts this text into the test's name, which allows only letters, digits and underscores and
// must differ for each backend.
std::string BackendCase(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

} // namespace

TEST_P(RoleDialog, PreselectsTheStoredRole)
{
    // Ids 0 to 6 are taken as stored. A missing row and the numbers 7 and -1 fall back to 5, while
    // text that is no number ends at 0 and not at the fallback.
    const RoleCase cases[] = {
        {"NoRow", nullptr, 5},       {"Two", "2", 2},        {"Zero", "0", 0},
        {"Six", "6", 6},             {"OutOfRange", "7", 5}, {"Negative", "-1", 5},
        {"NotANumber", "abc", 0},
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case with no row of its own would see the value of the case before it.
        ASSERT_TRUE(db->manager().Exec(QStringLiteral("delete from user_config")));
        if (c.stored) {
            ASSERT_TRUE(SetUserConfig(QStringLiteral("alice"), QStringLiteral("quick_role"), QLatin1String(c.stored)));
        }
        // Built anew for each case, since the stored role is looked for right after construction.
        DialogRoleSelect dialog;
        EXPECT_EQ(dialog.Group()->checkedId(), c.checked);
    }
}

TEST_P(RoleDialog, SavingWithoutAChangeStoresViewAll)
{
    DialogRoleSelect dialog;
    dialog.show();
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton_save"))->click();
    // Nothing was stored beforehand, so the dialog opened on its fallback, id 5, and saving turns
    // that preselection into a real row.
    EXPECT_EQ(Stored(), "5");
    EXPECT_FALSE(dialog.isVisible());
}

TEST_P(RoleDialog, SavesTheClickedRole)
{
    // Starts from another role, so that the 3 read back can only come from the click.
    ASSERT_TRUE(SetUserConfig(QStringLiteral("alice"), QStringLiteral("quick_role"), QStringLiteral("2")));
    DialogRoleSelect dialog;
    dialog.Group()->button(3)->click();
    // The choice follows the click at once; the database gets it with the save button.
    EXPECT_EQ(dialog.CurrentChoice(), 3);
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton_save"))->click();
    EXPECT_EQ(Stored(), "3");
}

TEST_P(RoleDialog, ClosingStoresNothing)
{
    // Both ways out are tried against this value, the close button after choosing 4 and the
    // window's own close after choosing 0. Stored() is read after both dialogs are destroyed, so a
    // write on destruction would show as well.
    ASSERT_TRUE(SetUserConfig(QStringLiteral("alice"), QStringLiteral("quick_role"), QStringLiteral("2")));
    {
        DialogRoleSelect dialog;
        dialog.show();
        dialog.Group()->button(4)->click();
        dialog.findChild<QPushButton*>(QStringLiteral("pushButton_close"))->click();
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        DialogRoleSelect dialog;
        dialog.show();
        dialog.Group()->button(0)->click();
        dialog.close();
    }
    EXPECT_EQ(Stored(), "2");
}

// Runs the four RoleDialog tests once for each backend, eight runs in all.
INSTANTIATE_TEST_SUITE_P(Backends, RoleDialog, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         BackendCase);

TEST(DialogRoleSelectLayout, RolesSitInTheirRowsBesideTheirDescriptions)
{
    struct Case
    {
        int id;
        int row;
        const char* button;
        const char* description;
    };
    // Ids do not follow the rows: id 2 is at the top in row 1 and id 0 in row 3. The id is what
    // gets stored, so reordering the rows must not renumber the buttons.
    const Case cases[] = {
        {0, 3, "第三方估值。", "我是托管、风控、监管，我要第三方估值参考"},
        {1, 2, "结构化投资。", "我是基金经理，我要复制雪球等期权结构"},
        {2, 1, "全资产管理。", "我是管理人，我要管理场内场外资产"},
        {3, 4, "研究和定价。", "我是产品研究员、衍生品销售，我要设计结构、期权定价"},
        {4, 5, "估值参数。", "我是波动率、数据研究员，我要下载、上传估值参数"},
        {5, 6, "查看全部。", "我随便看看"},
        {6, 7, "定义快捷操作", "我是专业用户，我要定义自己的快捷操作"},
    };
    DialogRoleSelect dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("用户角色切换"));
    EXPECT_TRUE(dialog.Group()->exclusive());
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->verticalSpacing(), 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QAbstractButton* button = dialog.Group()->button(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.button));
        // A button missing from the grid has index -1, for which Qt leaves these values untouched;
        // the -1 then fails the row check.
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(button), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, 0);
        QLayoutItem* beside = grid->itemAtPosition(c.row, 1);
        // itemAtPosition() gives null for an empty cell, so this is checked before the widget is
        // taken.
        ASSERT_NE(beside, nullptr);
        auto* label = qobject_cast<QLabel*>(beside->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.description));
    }
    auto* save = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_save"));
    // As the default button, save also answers the Enter key.
    EXPECT_TRUE(save->isDefault());
    EXPECT_EQ(save->maximumWidth(), 170);
    // Row 8 comes right after the last role in row 7, with close on the left and save on the
    // right.
    EXPECT_EQ(grid->itemAtPosition(8, 1)->widget(), save);
    EXPECT_EQ(grid->itemAtPosition(8, 0)->widget(), dialog.findChild<QPushButton*>(QStringLiteral("pushButton_close")));
}
