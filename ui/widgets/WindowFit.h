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

// Keeps the window's frame inside the available room of its screen each time
// it is shown: the window manager frames and places a window only after it is
// shown, so the frame is checked then (and while the manager settles it) and
// the window moved back in, made smaller where even its frame is larger than
// the room. A maximised or full-screen window is left to the manager. Once per
// window; later calls do nothing.
void KeepFrameOnScreen(QWidget* window);

// Places a top-level window before it is shown: centred over the window of
// `opener` and inside the available geometry of that window's screen (sized
// down where it is larger), so a window manager does not put it where its
// bottom is cut off. A frame seen before counts with the window; one not yet
// seen gets the room of a usual title bar and borders. Without an opener it
// is centred on its screen.
void PlaceOverOpener(QWidget* window, const QWidget* opener);
