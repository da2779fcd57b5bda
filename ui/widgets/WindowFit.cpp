#include "ui/widgets/WindowFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Title bar and borders of a typical window manager.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;

QSize NeededSize(QWidget* window)
{
    return window->size().expandedTo(window->minimumSize()).expandedTo(window->minimumSizeHint());
}

QScrollArea* ScrollAreaFor(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// Moves the window's layout (with the widgets it manages) and every child
// placed by hand onto one inner widget, which then scrolls inside the window.
void ScrollContentOf(QWidget* window, const QSize& contentSize)
{
    auto* inner = new QWidget;
    const bool laidOut = window->layout() != nullptr;
    if (laidOut)
        inner->setLayout(window->layout());
    const QList<QWidget*> children = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->isWindow() || child == inner)
            continue;
        const QRect place = child->geometry();
        const bool wasVisible = child->isVisible();
        const bool explicitlyHidden =
            child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->testAttribute(Qt::WA_WState_Hidden);
        child->setParent(inner);
        child->setGeometry(place);
        if (explicitlyHidden)
            child->hide();
        else if (wasVisible)
            child->show();
    }
    // Children placed by hand hold their room only through this minimum.
    if (!laidOut)
        inner->setMinimumSize(contentSize);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ScrollAreaFor(inner));
}

} // namespace

QSize ScreenRoomForWindows()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize available = screen->availableGeometry().size();
    return QSize(qMax(200, available.width() - kFrameWidth), qMax(200, available.height() - kFrameHeight));
}

bool FitWindowInto(QWidget* window, const QSize& room)
{
    if (!window)
        return false;
    const auto fits = [&room](const QSize& size) {
        return size.width() <= room.width() && size.height() <= room.height();
    };
    const QSize needed = NeededSize(window);
    if (fits(needed))
        return false;
    // A laid-out window that can shrink only needs a smaller size; one whose
    // least size is too big, or whose children are placed by hand, scrolls.
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (!fits(least) || !window->layout()) {
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            if (QWidget* central = main->takeCentralWidget())
                main->setCentralWidget(ScrollAreaFor(central));
        } else {
            ScrollContentOf(window, needed);
        }
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    window->resize(needed.boundedTo(room));
    return true;
}
