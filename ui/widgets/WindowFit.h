#pragma once

#include <QSize>

class QWidget;

// Windows are laid out for large desk screens. One that would not fit the
// screen gets its content in a scroll area, loses its oversized minimum and is
// sized down, so every control stays reachable (and maximising shrinks it).

// The room a top-level window may take on the primary screen: its available
// geometry less the frame a window manager adds.
QSize ScreenRoomForWindows();

// Fits the window into the room; true when it had to change the window.
bool FitWindowInto(QWidget* window, const QSize& room);
