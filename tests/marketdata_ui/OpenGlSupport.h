#pragma once

#include <gtest/gtest.h>

#include <QByteArray>

// The windows that draw surfaces need OpenGL, which the offscreen platform
// lacks: their cases run in the xvfb-run entry and skip elsewhere.
#define VELK_NEED_OPENGL()                                                     \
    do {                                                                       \
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen")                         \
            GTEST_SKIP() << "needs OpenGL: runs in the xvfb-run entry";       \
    } while (0)
