#pragma once

#include <QDialog>

#include <qwt3d_surfaceplot.h>

class QSlider;
class QPushButton;

namespace greeks3d {
class Pointer;
}

// The light's preview: a unit sphere with a red pointer standing for the light.
class LightPreview : public Qwt3D::SurfacePlot
{
public:
    explicit LightPreview(QWidget* parent);
    void SetDefaultView();
    void MovePointer(double x, double y, double z);

private:
    greeks3d::Pointer* pointer = nullptr;  // the plot's own copy
};

// "光照设置": light and material of a 3-D window's plot.
class LightingDlg : public QDialog
{
    Q_OBJECT

public:
    explicit LightingDlg(QWidget* parent = nullptr);
    ~LightingDlg() override;

    // The plot the sliders act on; a null plot keeps the previous one.
    void AttachPlot(Qwt3D::Plot3D* plot);
    Qwt3D::Plot3D* Target() const { return target; }

public slots:
    void setDistance(int value);
    void setEmission(int value);
    void setDiff(int value);
    void setSpec(int value);
    void setShin(int value);
    void reset();
    void setRotation(double x, double y, double z);

public:
    LightPreview* preview = nullptr;
    QSlider* ambdiffSL = nullptr;
    QSlider* specSL = nullptr;
    QSlider* shinSL = nullptr;
    QSlider* emissSL = nullptr;
    QSlider* distSL = nullptr;
    QPushButton* stdlight = nullptr;
    QPushButton* buttonOk = nullptr;

private:
    // The light shift that a distance value gives the target.
    double ShiftFor(int distance) const;

    Qwt3D::Plot3D* target = nullptr;
};
