#pragma once

namespace Qwt3D {
class SurfacePlot;
}

// The value axis of a 3-D surface rises from a corner of the floor, where the
// two floor axes have their end numbers: a value number at the floor lay on
// theirs. Every value axis of the plot leaves its numbers blank within a
// twelfth of its span above the floor (the tick stays). Call it after each
// load: a new coordinate system brings plain scales back.
void KeepValueNumbersOffTheFloor(Qwt3D::SurfacePlot* plot);
