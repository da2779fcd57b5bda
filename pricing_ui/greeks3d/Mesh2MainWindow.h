/*
 * Puts one calculator grid on screen as a 3D surface, with menus, check boxes and sliders that
 * change how it is drawn. The caller hands over the calculator with SetGrids, then asks for a
 * surface by name with ShowSurface; the window keeps only a pointer to the calculator. User input
 * arrives through the slots, while the view state is held partly in the widgets and partly in the
 * private fields at the end. Surfaces can also come from files, after which ResetAxesAfterLoad
 * puts axes and legend back into a known state.
 */
#pragma once

#include <QMainWindow>

#include <qwt3d_surfaceplot.h>

// Forward declarations are enough because these types appear here only as pointers; a source file
// that uses their members must include the real headers.
class Calculator_PDE;
class LightingDlg;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

// The surface plot with its axis labels and title texts.
class Zeb_SurfacePlot : public Qwt3D::SurfacePlot
{
public:
    // The parent goes to the base class, so Qt's parent-child ownership applies: a plot with a
    // parent is deleted along with it and must not be deleted a second time.
    explicit Zeb_SurfacePlot(QWidget* parent) : Qwt3D::SurfacePlot(parent) {}
    ~Zeb_SurfacePlot() override;

    QString xLabel;
    QString yLabel;
    QString titleText;
};

// "绘图工具-Brennic研究": one grid of the snowball calculator (price or a
// Greek) as an OpenGL surface over price and time.
class Mesh2MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // With the default null parent the window is top-level and no QObject parent deletes it, so
    // whoever creates it must arrange for its end.
    explicit Mesh2MainWindow(QWidget* parent = nullptr);
    ~Mesh2MainWindow() override;

    // The calculator whose grids are drawn; not owned, must outlive the window.
    void SetGrids(const Calculator_PDE* calc) { grids = calc; }
    // Draws one item of the function combo and shows it there as chosen.
    void ShowSurface(const QString& name);

public slots:
    // Slots need matching parameter lists to be connected by signature: the QAction* ones fit
    // QActionGroup::triggered, the bool ones fit toggled and the int ones fit a slider's
    // valueChanged. Changing a parameter type can break a string-based connect at run time without
    // a compile error.
    void open();
    void openMesh();
    void createFunction(const QString& name);
    void setFileType(const QString& format);
    void pickCoordSystem(QAction* action);
    void pickPlotStyle(QAction* action);
    void pickFloorStyle(QAction* action);
    void pickAxesColor();
    void pickBgColor();
    void pickMeshColor();
    void pickNumberColor();
    void pickLabelColor();
    void pickTitleColor();
    void pickDataColor();
    void pickLighting();
    void resetColors();
    void pickNumberFont();
    void pickLabelFont();
    void pickTitleFont();
    void resetFonts();
    void setStandardView();
    void dumpImage();
    void toggleAnimation(bool on);
    void toggleProjectionMode(bool on);
    void toggleColorLegend(bool on);
    void toggleAutoScale(bool on);
    void toggleShader(bool on);
    void rotate();
    void setPolygonOffset(int value);
    // The argument lists of this slot and the next three fit the view-change signals of the Qwt3D
    // plot: three values for rotation and scale, two for shift, one for zoom.
    void showRotate(double x, double y, double z);
    void showShift(double x, double y);
    void showScale(double x, double y, double z);
    void showZoom(double z);
    void showNormals(bool on);
    void setNormalQuality(int value);
    void setNormalLength(int value);
    // The colours come back through the reference and success through the return value, so this is
    // useful as a direct call; a signal that invokes it discards the result.
    bool openColorMap(Qwt3D::ColorVector& colours, const QString& path);
    void adaptDataColors(const QString& path);
    void updateColorLegend(int majors, int minors);
    void setLeftGrid(bool on);
    void setRightGrid(bool on);
    void setCeilGrid(bool on);
    void setFloorGrid(bool on);
    void setFrontGrid(bool on);
    void setBackGrid(bool on);
    void setGrid(Qwt3D::SIDE side, bool on);
    void enableLighting(bool on);
    void update_scale();
    void on_edit_x_pressed();
    void on_edit_y_pressed();
    void on_edit_z_pressed();

public:
    Zeb_SurfacePlot* plot = nullptr;
    LightingDlg* lightingDlg = nullptr;
    QComboBox* functionCombo = nullptr;
    QComboBox* formatCombo = nullptr;
    QLabel* filenameWidget = nullptr;
    QLabel* dimWidget = nullptr;
    QLabel* rotateLabel = nullptr;
    QLabel* shiftLabel = nullptr;
    QLabel* scaleLabel = nullptr;
    QLabel* zoomLabel = nullptr;
    QLineEdit* edit_x = nullptr;
    QLineEdit* edit_y = nullptr;
    QLineEdit* edit_z = nullptr;
    QCheckBox* projection = nullptr;
    QCheckBox* colorlegend = nullptr;
    QCheckBox* autoscale = nullptr;
    QCheckBox* mouseinput = nullptr;
    QCheckBox* shader = nullptr;
    QCheckBox* lightingswitch = nullptr;
    QPushButton* normButton = nullptr;
    QPushButton* lighting = nullptr;
    QSlider* normalsquality = nullptr;
    QSlider* normalslength = nullptr;
    QSlider* offsSlider = nullptr;
    QSlider* resSlider = nullptr;
    QAction* Box = nullptr;
    QAction* Frame = nullptr;
    QAction* None = nullptr;
    QAction* pointstyle = nullptr;
    QAction* wireframe = nullptr;
    QAction* hiddenline = nullptr;
    QAction* polygon = nullptr;
    QAction* filledmesh = nullptr;
    QAction* nodata = nullptr;
    QAction* floordata = nullptr;
    QAction* flooriso = nullptr;
    QAction* floornone = nullptr;
    QAction* animation = nullptr;
    QAction* normals = nullptr;
    QActionGroup* gridSides = nullptr;
    QString outputFormat;

private:
    void BuildActions();
    void BuildForm();
    void ApplyScaleEdits(double x, double y, double z);
    // After a file load: 4 major and 5 minor intervals, no labels, the legend
    // on the z range, the coordinate choice applied again.
    void ResetAxesAfterLoad();

    // Null until SetGrids is called. SetGrids stores the pointer and nothing more, so replacing
    // the calculator does not redraw the surface by itself.
    const Calculator_PDE* grids = nullptr;
    // Null until a coordinate action has been recorded, so check it before use.
    QAction* activeCoord = nullptr;
    bool legend = false;
    QTimer* timer = nullptr;
    int redrawWait = 50;
};
