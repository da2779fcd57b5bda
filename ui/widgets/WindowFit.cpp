#include "ui/widgets/WindowFit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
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

// How long after a show the window manager may still move or frame the
// window, and how often the frame is put back in that time: a manager that
// insists has the last word, rather than the two moving the window in turn.
constexpr int kSettleMs = 2000;
constexpr int kMaxCorrections = 4;

// One keeper for every window it watches, owned by the application (a
// window's children are its content, so it is no child of theirs).
class FrameKeeper : public QObject
{
public:
    explicit FrameKeeper(QObject* application) : QObject(application) {}

    void Watch(QWidget* window)
    {
        if (settling.contains(window))
            return;
        settling.insert(window, Settling());
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this, window] { settling.remove(window); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto it = settling.find(watched);
        if (it == settling.end())
            return QObject::eventFilter(watched, event);
        Settling& state = it.value();
        switch (event->type()) {
        case QEvent::Show:
            state.sinceShow.start();
            state.corrections = 0;
            Later(static_cast<QWidget*>(watched));
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (state.sinceShow.isValid() && state.sinceShow.elapsed() < kSettleMs)
                Later(static_cast<QWidget*>(watched));
            break;
        case QEvent::Hide:
            state.sinceShow.invalidate();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Settling
    {
        QElapsedTimer sinceShow;
        int corrections = 0;
        bool pending = false;
    };

    void Later(QWidget* window)
    {
        Settling& state = settling[window];
        if (state.pending)
            return;
        state.pending = true;
        QPointer<QWidget> guarded(window);
        QTimer::singleShot(0, this, [this, guarded] {
            if (!guarded)
                return;
            const auto it = settling.find(guarded.data());
            if (it == settling.end())
                return;
            it->pending = false;
            Check(guarded.data(), it.value());
        });
    }

    static void Check(QWidget* window, Settling& state)
    {
        if (!window->isVisible() || state.corrections >= kMaxCorrections ||
            (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
            return;
        QScreen* screen = window->screen();
        if (!screen)
            return;
        const QRect room = screen->availableGeometry();
        const QRect frame = window->frameGeometry();
        if (room.contains(frame))
            return;
        ++state.corrections;
        // The frame's own width and height beside the window's.
        const int extraWidth = frame.width() - window->width();
        const int extraHeight = frame.height() - window->height();
        const int width = qMin(frame.width(), room.width());
        const int height = qMin(frame.height(), room.height());
        if (width < frame.width() || height < frame.height())
            window->resize(width - extraWidth, height - extraHeight);
        // move() places the frame's top-left corner.
        window->move(qBound(room.left(), frame.left(), room.right() + 1 - width),
                     qBound(room.top(), frame.top(), room.bottom() + 1 - height));
    }

    QHash<QObject*, Settling> settling;
};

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

void KeepFrameOnScreen(QWidget* window)
{
    if (!window || !QCoreApplication::instance())
        return;
    static QPointer<FrameKeeper> keeper;
    if (!keeper)
        keeper = new FrameKeeper(QCoreApplication::instance());
    keeper->Watch(window);
}

void PlaceOverOpener(QWidget* window, const QWidget* opener)
{
    if (!window)
        return;
    const QWidget* anchor = opener ? opener->window() : nullptr;
    QScreen* screen = anchor ? anchor->screen() : window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const bool framed = frame.size() != window->size();
    const int extraWidth = framed ? frame.width() - window->width() : 0;
    const int extraHeight = framed ? frame.height() - window->height() : 0;
    const int keepWidth = framed ? extraWidth : kFrameWidth;
    const int keepHeight = framed ? extraHeight : kFrameHeight;
    const QSize most(qMax(1, room.width() - keepWidth), qMax(1, room.height() - keepHeight));
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(window->size().boundedTo(most));
    const QRect over = anchor ? anchor->frameGeometry() : room;
    const int left = over.left() + over.width() / 2 - (window->width() + extraWidth) / 2;
    const int top = over.top() + over.height() / 2 - (window->height() + extraHeight) / 2;
    // move() places the frame's top-left corner.
    window->move(qBound(room.left(), left, room.right() + 1 - window->width() - keepWidth),
                 qBound(room.top(), top, room.bottom() + 1 - window->height() - keepHeight));
}
