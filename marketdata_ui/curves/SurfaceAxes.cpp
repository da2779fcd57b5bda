/*
 * Replaces the scales of the four Z axes with a linear one that leaves out the labels of ticks
 * close to the axis start.
 */
#include "marketdata_ui/curves/SurfaceAxes.h"

#include <qwt3d_scale.h>
#include <qwt3d_surfaceplot.h>

namespace {

class FloorClearScale : public Qwt3D::LinearScale
{
protected:
    Qwt3D::Scale* clone() const override { return new FloorClearScale(*this); }
    QString ticLabel(unsigned int index) const override
    {
        // On an axis from 0.10 to 0.34 the limit is 0.24 / 12 = 0.02, so ticks below 0.12 get an
        // empty label.
        if (index < majors_p.size() && majors_p[index] - start_p < (stop_p - start_p) / 12)
            return QString();
        return Qwt3D::LinearScale::ticLabel(index);
    }
};

} // namespace

void KeepValueNumbersOffTheFloor(Qwt3D::SurfacePlot* plot)
{
    if (!plot || !plot->coordinates())
        return;
    for (Qwt3D::AXIS axis : {Qwt3D::Z1, Qwt3D::Z2, Qwt3D::Z3, Qwt3D::Z4})
        plot->coordinates()->axes[axis].setScale(new FloorClearScale);
}
