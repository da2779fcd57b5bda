/*
 * Lets the user adjust the light and material of a 3-D plot with sliders, beside a small preview
 * of the light. Slider changes go straight to the attached plot, and turning the preview with the
 * mouse emits rotationChanged, which turns the plot's light by the same angles. Without an
 * attached plot the slots return early, though the distance slider still moves the preview's
 * pointer. AttachPlot stores the plot without sending it the current slider values.
 */
#include "pricing_ui/greeks3d/LightingDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <qwt3d_enrichment.h>
#include <qwt3d_parametricsurface.h>

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace greeks3d {

// A sphere of radius 1 about the origin: u runs around the z axis and v runs from the top pole
// down to the bottom one.
class Sphere : public Qwt3D::ParametricSurface
{
public:
    explicit Sphere(Qwt3D::SurfacePlot& plot) : Qwt3D::ParametricSurface(plot)
    {
        // With 41 by 31 points over the ranges below, neighbours lie 9 degrees apart in u and 6
        // degrees in v.
        setMesh(41, 31);
        setDomain(0, 2 * M_PI, 0, M_PI);
        setPeriodic(false, false);
    }
    Qwt3D::Triple operator()(double u, double v) override
    {
        // At v = 0 this gives the pole (0, 0, 1) for any u; at u = 0 and v = pi / 2 it gives (1,
        // 0, 0).
        return Qwt3D::Triple(std::cos(u) * std::sin(v), std::sin(u) * std::sin(v), std::cos(v));
    }
};

// A red line from the light's position to the origin.
class Pointer : public Qwt3D::VertexEnrichment
{
public:
    explicit Pointer(double radius) : radius(radius) {}
    // The plot stores a clone of the enrichment it is given, so the temporary passed by
    // LightPreview may be destroyed at once.
    Qwt3D::Enrichment* clone() const override { return new Pointer(*this); }
    void configure(double r) { radius = r; }
    // The line is drawn here, once per pass, because it does not depend on the surface's vertices;
    // draw, which is called per vertex, stays empty.
    void drawBegin() override
    {
        GLint mode;
        // The matrix mode is saved and put back at the end, so the plot's own drawing finds the
        // mode it had set.
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glMatrixMode(GL_MODELVIEW);
        glColor3d(1, 0, 0);
        glBegin(GL_LINES);
        glVertex3d(x, y, z);
        glVertex3d(0, 0, 0);
        glEnd();
        glMatrixMode(mode);
    }
    void draw(Qwt3D::Triple const&) override {}
    // Stores the position; the line moves at the plot's next redraw, which MovePointer triggers.
    void setPos(double px, double py, double pz)
    {
        x = px;
        y = py;
        z = pz;
    }

private:
    double radius;
    double x = 0, y = 0, z = 0;
};

} // namespace greeks3d

LightPreview::LightPreview(QWidget* parent) : Qwt3D::SurfacePlot(parent)
{
    // create hands the computed points to the plot, so the sphere object is not needed after the
    // constructor.
    greeks3d::Sphere sphere(*this);
    sphere.create();
    SetDefaultView();
    // The preview only turns the light: left button about x and z, right about
    // y; scaling, zooming and shifting by mouse stay off.
    const Qwt3D::MouseState off(Qt::NoButton);
    assignMouse(Qt::LeftButton, Qt::RightButton, Qt::LeftButton, off, off, off, off, off, off);
    // Keeps the pointer that addEnrichment returns, because later moves must reach the plot's
    // clone and not the temporary. The cast restores the type lost in the base-class return value.
    pointer = static_cast<greeks3d::Pointer*>(addEnrichment(greeks3d::Pointer(0.05)));
    MovePointer(0, 0, 1);
}

void LightPreview::SetDefaultView()
{
    // The calls below may touch OpenGL state, so this widget's context is made current first.
    makeCurrent();
    setRotation(0, 0, 0);
    setTitle(QStringLiteral("Use your mouse buttons and keyboard"));
    setTitleFont(QStringLiteral("Arial"), 8, QFont::Bold);
    setTitleColor(Qwt3D::RGBA(0.9, 0.9, 0.9));
    setSmoothMesh(true);
    setZoom(0.9);
    setCoordinateStyle(Qwt3D::NOCOORD);
    setMeshColor(Qwt3D::RGBA(0.6, 0.6, 0.6, 0.3));
    setPlotStyle(Qwt3D::FILLEDMESH);
    setBackgroundColor(Qwt3D::RGBA(0, 0, 0));
    updateData();
}

void LightPreview::MovePointer(double x, double y, double z)
{
    if (pointer)
        pointer->setPos(x, y, z);
    updateData();
    updateGL();
}

LightingDlg::LightingDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("光照设置"));
    setObjectName(QStringLiteral("Dialog"));
    resize(428, 330);
    auto* layout = new QHBoxLayout(this);
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    preview = new LightPreview(frame);
    frameLayout->addWidget(preview);
    layout->addWidget(frame, 1);

    auto* side = new QVBoxLayout;
    // The starting value is set before the signals are connected, so building the sliders changes
    // no plot.
    auto slider = [side](const QString& label, int max, int value) {
        side->addWidget(new QLabel(label));
        auto* s = new QSlider(Qt::Horizontal);
        s->setRange(0, max);
        s->setValue(value);
        side->addWidget(s);
        return s;
    };
    ambdiffSL = slider(QStringLiteral("漫反射"), 100, 80);
    specSL = slider(QStringLiteral("反射"), 100, 30);
    shinSL = slider(QStringLiteral("光泽"), 1000, 500);
    emissSL = slider(QStringLiteral("散射"), 100, 0);
    distSL = slider(QStringLiteral("距离"), 1000, 100);
    stdlight = new QPushButton(QStringLiteral("标准"));
    buttonOk = new QPushButton(QStringLiteral("确定"));
    side->addWidget(stdlight);
    side->addWidget(buttonOk);
    layout->addLayout(side);

    connect(stdlight, &QPushButton::clicked, this, &LightingDlg::reset);
    connect(distSL, &QSlider::valueChanged, this, &LightingDlg::setDistance);
    connect(emissSL, &QSlider::valueChanged, this, &LightingDlg::setEmission);
    connect(ambdiffSL, &QSlider::valueChanged, this, &LightingDlg::setDiff);
    connect(specSL, &QSlider::valueChanged, this, &LightingDlg::setSpec);
    connect(shinSL, &QSlider::valueChanged, this, &LightingDlg::setShin);
    connect(preview, &Qwt3D::Plot3D::rotationChanged, this, &LightingDlg::setRotation);
    // Qt calls slots in the order of connection, so reset has run before this closes the dialog.
    connect(stdlight, &QPushButton::clicked, this, &QDialog::close);
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::close);
}

LightingDlg::~LightingDlg() = default;

void LightingDlg::AttachPlot(Qwt3D::Plot3D* plot)
{
    if (plot)
        target = plot;
}

// Scales the slider value by the diagonal of the plot's hull, so the light's distance suits the
// size of the data. A hull of 3 x 4 x 12 has diagonal 13, and distance 100 gives 13 * 100 / 20 =
// 65.
double LightingDlg::ShiftFor(int distance) const
{
    if (!target)
        return 0;
    const Qwt3D::ParallelEpiped hull = target->hull();
    const Qwt3D::Triple d = hull.maxVertex - hull.minVertex;
    const double squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // A hull without extent gives a shift of 0.
    const double diagonal = squared > std::numeric_limits<double>::min() ? std::sqrt(squared) : 0;
    return diagonal * distance / 20.0;
}

void LightingDlg::setDistance(int value)
{
    // The slider's 0 to 1000 becomes a height of 0 to 10 in the preview; the starting value of 100
    // puts the pointer's end on the unit sphere.
    preview->MovePointer(0, 0, value / 100.0);
    if (!target)
        return;
    const double d = ShiftFor(value);
    // Equal shifts on the three axes move the light along the space diagonal; its direction comes
    // from setRotation.
    target->setLightShift(d, d, d);
    target->updateGL();
}

void LightingDlg::setEmission(int value)
{
    if (!target)
        return;
    target->setMaterialComponent(GL_EMISSION, value / 100.0);
    target->updateGL();
}

void LightingDlg::setDiff(int value)
{
    if (!target)
        return;
    const double v = value / 100.0;
    // Equal red, green and blue keep the light white while its strength changes, from 0 to 1.
    target->setLightComponent(GL_DIFFUSE, v, v, v, 1.0);
    target->updateGL();
}

void LightingDlg::setSpec(int value)
{
    if (!target)
        return;
    target->setMaterialComponent(GL_SPECULAR, value / 100.0);
    target->updateGL();
}

void LightingDlg::setShin(int value)
{
    if (!target)
        return;
    // Dividing by 100 turns the slider's 0 to 1000 into a shininess of 0 to 10.
    target->setShininess(value / 100.0);
    target->updateGL();
}

void LightingDlg::reset()
{
    // Puts the preview's rotation back to zero; if that changes it, rotationChanged passes the new
    // angles on through setRotation. The sliders keep their values.
    preview->SetDefaultView();
    if (target)
        target->updateGL();
}

void LightingDlg::setRotation(double x, double y, double z)
{
    if (!target)
        return;
    // Applies the distance again because ShiftFor reads the hull at the moment of the call; after
    // new data is loaded, the next turn of the preview picks up the new size.
    setDistance(distSL->value());
    target->setLightRotation(x, y, z);
    target->updateGL();
}
