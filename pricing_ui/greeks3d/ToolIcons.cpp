/*
 * Paints the tool-bar pictures with vector calls into a transparent 24 x 24 pixmap. DrawnIcon sets
 * up the painter and Draw picks the picture by kind, composing it from shared shapes: an oblique
 * cube, a bent sheet of nodes, a floor and a red slash. Coordinates are pixels with y growing
 * downwards. The helpers change the painter's pen or brush without restoring them, so the order of
 * calls decides both the colours and what lies on top.
 */
#include "pricing_ui/greeks3d/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>

namespace greeks3d {

namespace {

constexpr int kSize = 24;

// A cube in oblique view: the front square and the back square shifted up right.
const QPointF kFront[4] = {{3, 21}, {15, 21}, {15, 9}, {3, 9}};  // bottom left, bottom right, top right, top left
// Corner i is front corner i moved by (5, -5). The equal index order lets CubeEdges join the
// squares corner by corner.
const QPointF kBack[4] = {{8, 16}, {20, 16}, {20, 4}, {8, 4}};

// The corners must follow the outline round; a crossed order would draw a bow-tie.
QPolygonF Quad(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d)
{
    return QPolygonF(QVector<QPointF>{a, b, c, d});
}

// Uses the caller's pen but clears the brush, so a face painted before stays visible behind the
// edges.
void CubeEdges(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(kFront, 4);
    p.drawPolygon(kBack, 4);
    for (int i = 0; i < 4; ++i)
        p.drawLine(kFront[i], kBack[i]);
}

// Corners 0-1 and 2-3 of the result are opposite edges, which the midpoint lines in Draw depend
// on. Any kind without a case of its own gets the floor.
QPolygonF CubeFace(ToolIcon side)
{
    const QPointF *f = kFront, *b = kBack;
    switch (side) {
    case ToolIcon::GridFront: return Quad(f[0], f[1], f[2], f[3]);
    case ToolIcon::GridBack: return Quad(b[0], b[1], b[2], b[3]);
    case ToolIcon::GridLeft: return Quad(f[0], f[3], b[3], b[0]);
    case ToolIcon::GridRight: return Quad(f[1], f[2], b[2], b[1]);
    case ToolIcon::GridCeil: return Quad(f[3], f[2], b[2], b[3]);
    default: return Quad(f[0], f[1], b[1], b[0]);  // floor
    }
}

// A 4 x 4 node sheet bent upwards in the middle, as the surface styles show it.
QPointF SheetNode(int i, int j)
{
    // i runs to the right and j to the back. Only the four inner nodes are lifted: node (1, 1)
    // lies at x = 3 + 5 + 2 = 10 and y = 19 - 4 - 4 = 11.
    const double bend = (i == 1 || i == 2) && (j == 1 || j == 2) ? 4 : 0;
    return {3 + 5.0 * i + 2.0 * j, 19 - 4.0 * j - bend};
}

QColor SheetColour(int i, int j)
{
    // Cell indices run 0..2, so the hue falls from 240 at the front left to 40 at the back right
    // and stays in Qt's valid range.
    return QColor::fromHsv(240 - 50 * (i + j), 200, 230);
}

void Sheet(QPainter& p, bool fill, bool lines, bool dots)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QPolygonF cell =
                Quad(SheetNode(i, j), SheetNode(i + 1, j), SheetNode(i + 1, j + 1), SheetNode(i, j + 1));
            p.setPen(lines ? QPen(Qt::black, 1) : Qt::NoPen);
            // Lines without fill get a white brush, so a cell covers whatever was drawn beneath
            // it; this makes the hidden-line look.
            p.setBrush(fill ? QBrush(SheetColour(i, j)) : (lines ? QBrush(Qt::white) : QBrush(Qt::NoBrush)));
            if (fill || lines)
                p.drawPolygon(cell);
        }
    // Drawn after the cells so that the dots lie on top.
    if (dots) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                p.drawEllipse(SheetNode(i, j), 1.3, 1.3);
    }
}

const QPolygonF kFloor = Quad({2, 22}, {16, 22}, {22, 15}, {8, 15});

// Clears the brush first: drawPath fills with the current one, and FloorData arrives here with its
// gradient still set.
void SurfaceAboveFloor(QPainter& p)
{
    QPainterPath curve(QPointF(4, 10));
    curve.cubicTo(QPointF(9, 1), QPointF(13, 14), QPointF(20, 5));
    p.setPen(QPen(QColor(30, 90, 200), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
}

// Goes over the finished picture, so it is called last, and leaves a thick red pen behind.
void Slash(QPainter& p)
{
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.drawLine(QPointF(4, 20), QPointF(20, 4));
}

void Draw(QPainter& p, ToolIcon kind)
{
    const QPen edge(QColor(40, 40, 40), 1);
    switch (kind) {
    case ToolIcon::OpenMesh: {
        const QPointF n[] = {{3, 20}, {12, 21}, {21, 18}, {6, 11}, {15, 10}, {11, 3}};
        const int cells[][3] = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {3, 4, 5}};
        p.setPen(edge);
        for (const auto& c : cells) {
            // The hue follows the cell's third node: 3, 3, 4 and 5 give 190, 190, 240 and 290.
            p.setBrush(QColor::fromHsv(40 + 50 * c[2], 160, 240));
            p.drawPolygon(QPolygonF(QVector<QPointF>{n[c[0]], n[c[1]], n[c[2]]}));
        }
        break;
    }
    case ToolIcon::Box:
        p.setPen(edge);
        CubeEdges(p);
        break;
    case ToolIcon::Frame:
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.drawLine(kFront[0], kFront[1]);
        p.drawLine(kFront[0], kFront[3]);
        p.drawLine(kFront[0], kBack[0]);
        break;
    case ToolIcon::NoCoordinates:
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
        CubeEdges(p);
        Slash(p);
        break;
    case ToolIcon::GridFront:
    case ToolIcon::GridBack:
    case ToolIcon::GridRight:
    case ToolIcon::GridLeft:
    case ToolIcon::GridCeil:
    case ToolIcon::GridFloor: {
        // The translucent face comes first, then its grid lines, then the cube's edges, which
        // would otherwise be tinted by the fill. For the front face the first grid line runs from
        // (9, 21) to (9, 9).
        const QPolygonF face = CubeFace(kind);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 160, 230, 170));
        p.drawPolygon(face);
        p.setPen(QPen(QColor(20, 60, 140), 1));
        // Grid lines across the face between the midpoints of its opposite edges.
        p.drawLine((face[0] + face[1]) / 2, (face[2] + face[3]) / 2);
        p.drawLine((face[1] + face[2]) / 2, (face[3] + face[0]) / 2);
        p.setPen(edge);
        CubeEdges(p);
        break;
    }
    case ToolIcon::Points: Sheet(p, false, false, true); break;
    case ToolIcon::Wireframe:
        // Straight lines between the border nodes, so the lift of the inner nodes does not show
        // here.
        for (int i = 0; i < 4; ++i) {
            p.setPen(QPen(Qt::black, 1));
            p.drawLine(SheetNode(i, 0), SheetNode(i, 3));
            p.drawLine(SheetNode(0, i), SheetNode(3, i));
        }
        // The hidden parts shine through: a line behind the sheet.
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.drawLine(SheetNode(1, 0), SheetNode(3, 2));
        break;
    case ToolIcon::HiddenLine: Sheet(p, false, true, false); break;
    case ToolIcon::Polygons: Sheet(p, true, false, false); break;
    case ToolIcon::FilledMesh: Sheet(p, true, true, false); break;
    case ToolIcon::NoData:
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(Quad(SheetNode(0, 0), SheetNode(3, 0), SheetNode(3, 3), SheetNode(0, 3)));
        Slash(p);
        break;
    case ToolIcon::FloorData: {
        QLinearGradient colours(kFloor[0], kFloor[2]);
        colours.setColorAt(0, QColor(40, 80, 220));
        colours.setColorAt(0.5, QColor(60, 200, 90));
        colours.setColorAt(1, QColor(230, 60, 40));
        p.setPen(edge);
        p.setBrush(colours);
        p.drawPolygon(kFloor);
        SurfaceAboveFloor(p);
        break;
    }
    case ToolIcon::FloorIso:
        p.setPen(edge);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(kFloor);
        p.setPen(QPen(QColor(30, 140, 60), 1));
        p.drawEllipse(QPointF(12, 18.5), 6, 2.4);
        p.drawEllipse(QPointF(12, 18.5), 3, 1.2);
        SurfaceAboveFloor(p);
        break;
    case ToolIcon::FloorEmpty:
        p.setPen(edge);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(kFloor);
        SurfaceAboveFloor(p);
        break;
    // The middle arrow starts on the curve: halfway along, its y is 0.25 * 18 + 0.5 * 8 + 0.25 *
    // 18 = 13. The outer two start close to it.
    case ToolIcon::Normals: {
        QPainterPath surface(QPointF(2, 18));
        surface.quadTo(QPointF(12, 8), QPointF(22, 18));
        p.setPen(QPen(QColor(30, 90, 200), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(surface);
        p.setPen(QPen(QColor(200, 30, 30), 1.5));
        const std::array<std::pair<QPointF, QPointF>, 3> arrows = {
            {{{6, 15.2}, {3, 8}}, {{12, 13}, {12, 4}}, {{18, 15.2}, {21, 8}}}};
        for (const auto& [from, to] : arrows) {
            p.drawLine(from, to);
            p.drawEllipse(to, 1.2, 1.2);
        }
        break;
    }
    }
}

} // namespace

QIcon DrawnIcon(ToolIcon kind)
{
    QPixmap picture(kSize, kSize);
    // A new pixmap has undefined content, so it is cleared before painting.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter, kind);
    // Painting must have ended before the pixmap is handed to the icon.
    painter.end();
    return QIcon(picture);
}

} // namespace greeks3d
