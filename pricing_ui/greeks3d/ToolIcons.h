#pragma once

#include <QIcon>

// The tool-bar pictures of the 3-D window, drawn at run time: the program ships
// no picture files of its own.
namespace greeks3d {

enum class ToolIcon {
    OpenMesh,
    Box,
    Frame,
    NoCoordinates,
    GridFront,
    GridBack,
    GridRight,
    GridLeft,
    GridCeil,
    GridFloor,
    Points,
    Wireframe,
    HiddenLine,
    Polygons,
    FilledMesh,
    NoData,
    FloorData,
    FloorIso,
    FloorEmpty,
    Normals,
};

// A 24 x 24 picture of the kind.
QIcon DrawnIcon(ToolIcon kind);

} // namespace greeks3d
