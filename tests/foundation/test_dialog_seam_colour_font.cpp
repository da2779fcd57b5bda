// Colour and font requests reach the test handler with their initial values,
// and a cancelled answer gives the caller nothing to apply.

#include "foundation/DialogSeam.h"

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
