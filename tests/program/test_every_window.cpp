// Every window the program registers, opened as a user opens it, on a
// 1600 x 1000 screen: each fits the screen and carries a title.
#include "foundation/DialogSeam.h"
#include "foundation/PanelTable.h"
#include "net/ApplicationOTC_Client.h"
#include "program/AllPanels.h"
#include "support/InstalledDatabase.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>
#include <set>

namespace {

const QSize kScreen(1600, 1000);

std::string BackendCase(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

class EveryWindow : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        // Whatever a window asks while it opens is declined: the size is under test.
        Dialogs::SetHandler([](const Dialogs::Request&) {
            Dialogs::Answer answer;
            answer.button = QMessageBox::Cancel;
            answer.result = 0;
            return answer;
        });
        db = std::make_unique<TestDb::InstalledDb>(GetParam(), QStringLiteral(VELK_TEST_DATA_DIR), QStringList());
        ResetPanelRegistryForTests();
        RegisterAllPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        ApplicationOTC_Client::ReleaseInstance();
        Dialogs::SetHandler({});
    }

    std::unique_ptr<TestDb::InstalledDb> db;
};

TEST_P(EveryWindow, FitsA1600By1000ScreenAndCarriesATitle)
{
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The run under xvfb-run gives the screen of a desk user's laptop.
    ASSERT_LE(screen->availableGeometry().width(), kScreen.width());
    ASSERT_LE(screen->availableGeometry().height(), kScreen.height());

    std::set<int> ids;
    for (const PanelEntry* e = PanelTableBegin(); e != PanelTableEnd(); ++e)
        ids.insert(e->Id);
    int opened = 0;
    for (int id : ids) {
        if (id == 104) {
            ShowTradeWindow();
            continue;
        }
        OpenPanel(id);
        QWidget* window = GetPanel(id);
        if (!window)
            continue;
        ++opened;
        QApplication::processEvents();
        const QRect frame = window->frameGeometry();
        const QString name = window->windowTitle();
        EXPECT_LE(frame.width(), kScreen.width()) << id << " " << name.toStdString();
        EXPECT_LE(frame.height(), kScreen.height()) << id << " " << name.toStdString();
        EXPECT_LE(window->minimumSize().height(), kScreen.height()) << id;
        EXPECT_LE(window->minimumSizeHint().height(), kScreen.height()) << id;
        EXPECT_FALSE(name.isEmpty()) << id;
        window->hide();
    }
    // Some fifty windows; a registration lost on the way would show here.
    EXPECT_GE(opened, 45);
    // The trading window, and the single-instance windows, under the same rule.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        EXPECT_LE(window->frameGeometry().height(), kScreen.height()) << window->windowTitle().toStdString();
        EXPECT_LE(window->frameGeometry().width(), kScreen.width()) << window->windowTitle().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, EveryWindow, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         BackendCase);

} // namespace
