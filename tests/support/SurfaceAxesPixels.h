#pragma once

#include <qwt3d_surfaceplot.h>

#include <QApplication>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <vector>

// What a 3-D plot shows of its axes, read from its pixels: the plot is drawn
// with only the parts asked for, each in a pure colour on white (the plot keeps
// these colours afterwards).
namespace SurfaceAxesPixels {

struct Parts
{
    std::vector<QPoint> red, green;
    QRect redBounds, greenBounds;
    QSize image;
};

inline void Blank(Qwt3D::SurfacePlot* plot)
{
    const Qwt3D::RGBA white(1, 1, 1, 1);
    plot->setBackgroundColor(white);
    plot->setPlotStyle(Qwt3D::NOPLOT);
    plot->setFloorStyle(Qwt3D::NOFLOOR);
    plot->showColorLegend(false);
    plot->setTitleColor(white);
    Qwt3D::CoordinateSystem* coords = plot->coordinates();
    coords->setAxesColor(white);
    coords->setGridLinesColor(white);
    coords->setNumberColor(white);
    coords->setLabelColor(white);
}

// Draws the plot as it stands, colours set, and sorts its red and green pixels
// (the cores of the glyphs: their blended edges left out).
inline Parts Draw(Qwt3D::SurfacePlot* plot)
{
    plot->updateData();
    QApplication::processEvents();
    // The grab reads a buffer the driver may still hold an earlier frame in,
    // and on a loaded machine that was once another pair's colours: drawn
    // until two grabs in a row agree.
    QImage image, before;
    for (int i = 0; i < 12; ++i) {
        plot->updateGL();
        QApplication::processEvents();
        image = plot->grabFrameBuffer();
        if (i >= 2 && image == before)
            break;
        before = image;
    }
    Parts parts;
    parts.image = image.size();
    // 1 red, 2 green, 0 anything else.
    auto colour = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return 0;
        const QRgb p = image.pixel(x, y);
        const int r = qRed(p), g = qGreen(p), b = qBlue(p);
        if (r > 200 && std::max(g, b) < 90)
            return 1;
        if (g > 200 && std::max(r, b) < 90)
            return 2;
        return 0;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int c = colour(x, y);
            if (c == 0)
                continue;
            // A glyph's stroke runs on through its neighbours; a lone pixel of
            // a colour at a glyph's edge is the text drawing's blending, not a number.
            int alike = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    alike += (dx || dy) && colour(x + dx, y + dy) == c;
            if (alike < 2)
                continue;
            std::vector<QPoint>& points = c == 1 ? parts.red : parts.green;
            QRect& bounds = c == 1 ? parts.redBounds : parts.greenBounds;
            points.emplace_back(x, y);
            bounds |= QRect(x, y, 1, 1);
        }
    return parts;
}

// The numbers of the axes `first` in red and those of `second` in green, nothing else.
inline Parts Numbers(Qwt3D::SurfacePlot* plot, std::initializer_list<Qwt3D::AXIS> first,
                     std::initializer_list<Qwt3D::AXIS> second)
{
    Blank(plot);
    for (Qwt3D::AXIS axis : first)
        plot->coordinates()->axes[axis].setNumberColor(Qwt3D::RGBA(1, 0, 0, 1));
    for (Qwt3D::AXIS axis : second)
        plot->coordinates()->axes[axis].setNumberColor(Qwt3D::RGBA(0, 1, 0, 1));
    return Draw(plot);
}

// The titles of the given axes in red, nothing else.
inline Parts Titles(Qwt3D::SurfacePlot* plot, std::initializer_list<Qwt3D::AXIS> axes)
{
    Blank(plot);
    for (Qwt3D::AXIS axis : axes)
        plot->coordinates()->axes[axis].setLabelColor(Qwt3D::RGBA(1, 0, 0, 1));
    return Draw(plot);
}

// The smallest distance in pixels (the larger of the two offsets) between a
// red and a green pixel; INT_MAX when either colour is missing.
inline int Apart(const Parts& parts, QPoint* nearestRed = nullptr, QPoint* nearestGreen = nullptr)
{
    int best = INT_MAX;
    for (const QPoint& r : parts.red)
        for (const QPoint& g : parts.green) {
            const int d = std::max(std::abs(r.x() - g.x()), std::abs(r.y() - g.y()));
            if (d < best) {
                best = d;
                if (nearestRed)
                    *nearestRed = r;
                if (nearestGreen)
                    *nearestGreen = g;
            }
        }
    return best;
}

// A part that lies whole inside the image: drawn, and clear of its edges.
inline bool Inside(const QRect& bounds, const QSize& image)
{
    return !bounds.isEmpty() && bounds.left() > 0 && bounds.top() > 0 && bounds.right() < image.width() - 1 &&
           bounds.bottom() < image.height() - 1;
}

} // namespace SurfaceAxesPixels
