#pragma once

#include <QColor>
#include <QPixmap>

// The main window's picture when no "IO.jpg" lies in the root directory: a
// dark blue gradient, so the white texts of the quick-operation dock, which
// shows the picture through, stay readable.
QColor DefaultBackgroundTop();
QColor DefaultBackgroundBottom();
QPixmap MakeDefaultBackground();
