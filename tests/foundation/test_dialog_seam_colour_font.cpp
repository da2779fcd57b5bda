// Colour and font requests reach the test handler with their initial values,
// and a cancelled answer gives the caller nothing to apply.

#include "foundation/DialogSeam.h"
#include "foundation/MessageBoxFit.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

TEST(DialogSeamColourFont, RequestsCarryInitialValuesAndAnswersComeBack)
{
    std::vector<Dialogs::Request> seen;
    std::vector<Dialogs::Answer> answers(4);
    answers[0].color = QColor(10, 20, 30);
    // answers[1]: an invalid colour, the dialog was cancelled
    answers[2].ok = true;
    answers[2].font = QFont(QStringLiteral("Courier"), 14, QFont::Bold);
    // answers[3]: font dialog cancelled
    size_t next = 0;
    Dialogs::SetHandler([&](const Dialogs::Request& r) {
        seen.push_back(r);
        return answers[next++];
    });

    EXPECT_EQ(Dialogs::GetColor(Qt::white, nullptr, QStringLiteral("c")), QColor(10, 20, 30));
    EXPECT_FALSE(Dialogs::GetColor(Qt::white).isValid());
    bool ok = false;
    const QFont initial(QStringLiteral("Arial"), 9);
    const QFont chosen = Dialogs::GetFont(&ok, initial);
    EXPECT_TRUE(ok);
    EXPECT_EQ(chosen.pointSize(), 14);
    EXPECT_TRUE(chosen.bold());
    const QFont kept = Dialogs::GetFont(&ok, initial);
    EXPECT_FALSE(ok);
    EXPECT_EQ(kept, initial);
    Dialogs::SetHandler(nullptr);

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, Dialogs::Request::Color);
    EXPECT_EQ(seen[0].color, QColor(Qt::white));
    EXPECT_EQ(seen[0].title, QStringLiteral("c"));
    EXPECT_EQ(seen[2].kind, Dialogs::Request::Font);
    EXPECT_EQ(seen[2].font, initial);
}

} // namespace

namespace {

// A short message under a long title: the box is wide enough for the title
// bar to show the whole title, and a short title leaves the box as it was.
TEST(DialogSeamMessageBox, TheBoxIsWideEnoughForItsTitle)
{
    const QString title = QStringLiteral("错误：无法簿记，缺少交易对手方编号");
    QMessageBox box(QMessageBox::Critical, title, QStringLiteral("交易对手方编号不可为空"), QMessageBox::Ok);
    const int titleWidth = box.fontMetrics().horizontalAdvance(title);
    ASSERT_LT(box.sizeHint().width(), titleWidth + 120) << "the case needs a box narrower than its title";
    Dialogs::FitTitle(box);
    EXPECT_GE(box.sizeHint().width(), titleWidth + 120);

    QMessageBox plain(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("一段较长的提示文字，比标题宽得多"),
                      QMessageBox::Ok);
    const int before = plain.sizeHint().width();
    Dialogs::FitTitle(plain);
    EXPECT_EQ(plain.sizeHint().width(), before);
}

// A box without a title shows the program's name in its title bar: the box is
// wide enough for that ("添加成功" came up titled "V… al").
TEST(DialogSeamMessageBox, AnUntitledBoxIsWideEnoughForTheProgramName)
{
    const QString saved = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Velk_Personal_Workstation"));
    QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("添加成功"), QMessageBox::Ok);
    const int nameWidth = box.fontMetrics().horizontalAdvance(QGuiApplication::applicationDisplayName());
    const bool narrower = box.sizeHint().width() < nameWidth + 120;
    Dialogs::FitTitle(box);
    const int fitted = box.sizeHint().width();
    QCoreApplication::setApplicationName(saved);
    ASSERT_TRUE(narrower) << "the case needs a box narrower than the name";
    EXPECT_GE(fitted, nameWidth + 120);
}

} // namespace
