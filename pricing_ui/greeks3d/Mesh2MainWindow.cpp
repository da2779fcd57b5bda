/*
 * Shows price and Greek grids, or surfaces read from files, in a 3-D plot with menus, toolbars and
 * sliders to change its look. The constructor creates actions and widgets, connects the signals
 * and then sets the starting view. createFunction picks a grid by name, turns it into a table,
 * loads and scales it and labels the axes; open and openMesh load files and reset the axes
 * instead. These three paths end by applying the remembered coordinate style again. Most other
 * slots change one plot setting and redraw, and the plot's own signals feed the status bar and the
 * scale fields.
 */
#include "pricing_ui/greeks3d/Mesh2MainWindow.h"

#include "foundation/DialogSeam.h"
#include "marketdata_ui/curves/SurfaceAxes.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing_ui/greeks3d/LightingDlg.h"
#include "pricing_ui/greeks3d/MeshFiles.h"
#include "pricing_ui/greeks3d/SurfaceData.h"
#include "pricing_ui/greeks3d/ToolIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <qwt3d_color.h>
#include <qwt3d_io.h>
#include <qwt3d_io_gl2ps.h>

#include <algorithm>

namespace {

// Maps 0..255 to 0..1, so 128 becomes about 0.502. Alpha is fixed at 1, so colours picked here are
// opaque.
Qwt3D::RGBA ToRgba(const QColor& c)
{
    return Qwt3D::RGBA(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, 1.0);
}

// Three significant digits, with an exponent once the number needs more: 58.64 gives "58.6" and
// 1234 gives "1.23e+03".
QString G3(double v)
{
    return QString::number(v, 'g', 3);
}

} // namespace

Zeb_SurfacePlot::~Zeb_SurfacePlot() = default;

Mesh2MainWindow::Mesh2MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("绘图工具-Brennic研究"));
    // Both builders come first because the rest of the constructor uses what they create:
    // formatCombo comes from BuildActions, the plot and the sliders from BuildForm.
    BuildActions();
    BuildForm();

    // The timer stays idle until toggleAnimation starts it.
    connect(timer = new QTimer(this), &QTimer::timeout, this, &Mesh2MainWindow::rotate);
    resSlider->setRange(1, 70);
    // Slider and plot update each other. The round trip ends because QSlider emits valueChanged
    // only when its value really changes.
    connect(resSlider, &QSlider::valueChanged, plot, &Qwt3D::SurfacePlot::setResolution);
    connect(plot, &Qwt3D::SurfacePlot::resolutionChanged, resSlider, &QSlider::setValue);
    resSlider->setValue(1);

    auto* status = statusBar();
    status->addWidget(new QLabel(QStringLiteral("Brennic科技-研究平台")));
    filenameWidget = new QLabel(QString(34, QLatin1Char(' ')));
    dimWidget = new QLabel;
    rotateLabel = new QLabel;
    shiftLabel = new QLabel;
    scaleLabel = new QLabel;
    zoomLabel = new QLabel;
    for (QLabel* l : {filenameWidget, dimWidget, rotateLabel, shiftLabel, scaleLabel, zoomLabel}) {
        l->setMinimumWidth(l == filenameWidget ? 60 : 120);
        status->addWidget(l);
    }

    // Connected before the starting view is set, so the changes made below already reach the
    // status labels and, through showScale, the scale fields.
    connect(plot, &Qwt3D::Plot3D::rotationChanged, this, &Mesh2MainWindow::showRotate);
    connect(plot, &Qwt3D::Plot3D::vieportShiftChanged, this, &Mesh2MainWindow::showShift);
    connect(plot, &Qwt3D::Plot3D::scaleChanged, this, &Mesh2MainWindow::showScale);
    connect(plot, &Qwt3D::Plot3D::zoomChanged, this, &Mesh2MainWindow::showZoom);

    // These four values are repeated in setStandardView and should be kept equal, or the button
    // would no longer restore the opening view.
    plot->setRotation(30, 0, 15);
    plot->setViewportShift(0.05, 0);
    plot->setScale(1, 1, 1);
    plot->setZoom(0.95);
    // Turns grid lines on without choosing a side; the sides are added by the setGrid calls at the
    // end.
    plot->coordinates()->setGridLines(true, false, Qwt3D::NOSIDEGRID);
    plot->coordinates()->setGridLinesColor(Qwt3D::RGBA(0.35, 0.35, 0.35, 1));
    plot->enableMouse(true);
    plot->setKeySpeed(15, 20, 20);

    // As a child of this window the dialog is deleted with it, so its pointer to the plot is not
    // used after the window has gone.
    lightingDlg = new LightingDlg(this);
    lightingDlg->AttachPlot(plot);

    // Filling the combo selects its first entry but does not emit textActivated, so outputFormat
    // has to be set by hand.
    formatCombo->addItems(Qwt3D::IO::outputFormatList());
    outputFormat = formatCombo->currentText();
    plot->setTitleFont(QStringLiteral("Arial"), 14, QFont::Normal);
    // The coordinate choice made further down enables these actions again.
    gridSides->setEnabled(false);

    // The handler may be registered in either case, so both spellings are tried. dynamic_cast
    // gives null for a missing handler or one of another type, and the quality is then left alone.
    if (auto* jpeg = dynamic_cast<Qwt3D::PixmapWriter*>(Qwt3D::IO::outputHandler(QStringLiteral("JPEG"))))
        jpeg->setQuality(70);
    else if (auto* lower = dynamic_cast<Qwt3D::PixmapWriter*>(Qwt3D::IO::outputHandler(QStringLiteral("jpeg"))))
        lower->setQuality(70);
    // A format without a vector handler gives null and is skipped.
    for (const char* format : {"PDF", "EPS", "EPS_GZ"})
        if (auto* vector = dynamic_cast<Qwt3D::VectorWriter*>(Qwt3D::IO::outputHandler(QString::fromLatin1(format))))
            vector->setTextMode(Qwt3D::VectorWriter::TEX);

    // The window deletes itself when closed, so it must be created with new, and a pointer kept
    // elsewhere is invalid after that.
    setAttribute(Qt::WA_DeleteOnClose);

    // Checking an action in code does not emit the group's triggered signal, so the style ticked
    // in BuildActions is applied here by a direct call.
    pickCoordSystem(Frame);
    plot->setPlotStyle(Qwt3D::FILLED);
    // Right, back and floor are the sides BuildActions ticks before it connects their slots; these
    // calls make the plot agree with the ticks.
    setGrid(Qwt3D::RIGHT, true);
    setGrid(Qwt3D::BACK, true);
    setGrid(Qwt3D::FLOOR, true);
}

// The timer is a child and is deleted only after this body, so it is stopped first to keep rotate
// from running during teardown.
Mesh2MainWindow::~Mesh2MainWindow()
{
    timer->stop();
}

// Creates the actions, their groups, both toolbars and the menus. The plot does not exist yet, so
// signals are connected to this window's slots and not to the plot.
void Mesh2MainWindow::BuildActions()
{
    using greeks3d::DrawnIcon;
    using greeks3d::ToolIcon;
    QStyle* look = style();
    auto* openFile = new QAction(look->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("打开文件"), this);
    openFile->setShortcut(QKeySequence(QStringLiteral("CTRL+O")));
    connect(openFile, &QAction::triggered, this, &Mesh2MainWindow::open);
    auto* openFem = new QAction(DrawnIcon(ToolIcon::OpenMesh), QStringLiteral("打开FEM文件"), this);
    connect(openFem, &QAction::triggered, this, &Mesh2MainWindow::openMesh);
    animation = new QAction(look->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("动画展示"), this);
    animation->setCheckable(true);
    connect(animation, &QAction::toggled, this, &Mesh2MainWindow::toggleAnimation);
    auto* dump = new QAction(look->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("导出图像"), this);
    connect(dump, &QAction::triggered, this, &Mesh2MainWindow::dumpImage);
    normals = new QAction(DrawnIcon(ToolIcon::Normals), QStringLiteral("法线"), this);
    normals->setCheckable(true);
    connect(normals, &QAction::toggled, this, &Mesh2MainWindow::showNormals);
    auto* exitAction = new QAction(QStringLiteral("退出"), this);
    exitAction->setShortcut(QKeySequence(QStringLiteral("CTRL+Q")));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    // The text names the picture in tool tips.
    auto checkable = [](QActionGroup* group, const QString& text, ToolIcon icon) {
        // An action whose parent is a QActionGroup joins that group, which by default allows one
        // ticked action at a time.
        auto* a = new QAction(DrawnIcon(icon), text, group);
        a->setCheckable(true);
        return a;
    };
    auto* coords = new QActionGroup(this);
    Box = checkable(coords, QStringLiteral("盒"), ToolIcon::Box);
    Frame = checkable(coords, QStringLiteral("框"), ToolIcon::Frame);
    None = checkable(coords, QStringLiteral("无"), ToolIcon::NoCoordinates);
    Frame->setChecked(true);
    connect(coords, &QActionGroup::triggered, this, &Mesh2MainWindow::pickCoordSystem);

    gridSides = new QActionGroup(this);
    // Several sides may carry a grid at once, so this group drops the default exclusiveness.
    gridSides->setExclusive(false);
    // toggled passes on just a bool, so each side is paired with a slot that knows which side it
    // stands for.
    const struct
    {
        const char* text;
        ToolIcon icon;
        void (Mesh2MainWindow::*slot)(bool);
    } sides[] = {{"前", ToolIcon::GridFront, &Mesh2MainWindow::setFrontGrid},
                 {"后", ToolIcon::GridBack, &Mesh2MainWindow::setBackGrid},
                 {"右", ToolIcon::GridRight, &Mesh2MainWindow::setRightGrid},
                 {"左", ToolIcon::GridLeft, &Mesh2MainWindow::setLeftGrid},
                 {"顶", ToolIcon::GridCeil, &Mesh2MainWindow::setCeilGrid},
                 {"底", ToolIcon::GridFloor, &Mesh2MainWindow::setFloorGrid}};
    for (const auto& [text, icon, slot] : sides) {
        QAction* a = checkable(gridSides, QString::fromUtf8(text), icon);
        const QString t = QString::fromUtf8(text);
        // Ticked before the connection is made, so no slot runs while the plot is still missing.
        a->setChecked(t == QStringLiteral("后") || t == QStringLiteral("右") || t == QStringLiteral("底"));
        connect(a, &QAction::toggled, this, slot);
    }

    auto* styles = new QActionGroup(this);
    pointstyle = checkable(styles, QStringLiteral("点"), ToolIcon::Points);
    wireframe = checkable(styles, QStringLiteral("线框"), ToolIcon::Wireframe);
    hiddenline = checkable(styles, QStringLiteral("消隐"), ToolIcon::HiddenLine);
    polygon = checkable(styles, QStringLiteral("多边形"), ToolIcon::Polygons);
    filledmesh = checkable(styles, QStringLiteral("网格面"), ToolIcon::FilledMesh);
    nodata = checkable(styles, QStringLiteral("无数据"), ToolIcon::NoData);
    // Matches the FILLED style that the constructor gives the plot.
    polygon->setChecked(true);
    connect(styles, &QActionGroup::triggered, this, &Mesh2MainWindow::pickPlotStyle);

    auto* floors = new QActionGroup(this);
    floordata = checkable(floors, QStringLiteral("底面数据"), ToolIcon::FloorData);
    flooriso = checkable(floors, QStringLiteral("等值线"), ToolIcon::FloorIso);
    floornone = checkable(floors, QStringLiteral("空底面"), ToolIcon::FloorEmpty);
    connect(floors, &QActionGroup::triggered, this, &Mesh2MainWindow::pickFloorStyle);

    formatCombo = new QComboBox;
    // textActivated reports choices by the user, not changes made in code, so filling the list
    // triggers nothing.
    connect(formatCombo, &QComboBox::textActivated, this, &Mesh2MainWindow::setFileType);
    functionCombo = new QComboBox;
    // These texts are also keys: the chosen one is passed to GridByName and becomes the label of
    // the value axis. Renaming an entry here therefore affects the lookup.
    functionCombo->addItems({QStringLiteral("---"), QStringLiteral("理论价格"), QStringLiteral("Delta"),
                             QStringLiteral("Gamma"), QStringLiteral("Vega"), QStringLiteral("Theta")});
    functionCombo->setToolTip(QStringLiteral("选择结构"));
    connect(functionCombo, &QComboBox::textActivated, this, &Mesh2MainWindow::createFunction);

    auto* bar1 = addToolBar(QString());
    bar1->setMovable(false);
    bar1->addAction(openFile);
    bar1->addAction(openFem);
    bar1->addAction(dump);
    bar1->addWidget(formatCombo);
    bar1->addWidget(functionCombo);
    bar1->addAction(animation);
    auto* bar2 = addToolBar(QString());
    bar2->setMovable(false);
    bar2->addActions(coords->actions());
    bar2->addSeparator();
    bar2->addActions(gridSides->actions());
    bar2->addSeparator();
    bar2->addActions(styles->actions());
    bar2->addSeparator();
    bar2->addActions(floors->actions());
    bar2->addAction(normals);

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件"));
    file->addAction(openFile);
    file->addAction(openFem);
    file->addAction(animation);
    file->addAction(exitAction);
    QMenu* colours = menuBar()->addMenu(QStringLiteral("颜色"));
    // Pairs of menu text and member function let one loop build the menu; a new entry needs one
    // more pair.
    const std::pair<const char*, void (Mesh2MainWindow::*)()> colourItems[] = {
        {"坐标轴", &Mesh2MainWindow::pickAxesColor},   {"背景", &Mesh2MainWindow::pickBgColor},
        {"网格", &Mesh2MainWindow::pickMeshColor},     {"标签数字", &Mesh2MainWindow::pickNumberColor},
        {"标签", &Mesh2MainWindow::pickLabelColor},    {"标题", &Mesh2MainWindow::pickTitleColor},
        {"数据", &Mesh2MainWindow::pickDataColor},     {"重置", &Mesh2MainWindow::resetColors}};
    for (const auto& [text, slot] : colourItems)
        connect(colours->addAction(QString::fromUtf8(text)), &QAction::triggered, this, slot);
    QMenu* fonts = menuBar()->addMenu(QStringLiteral("字体"));
    const std::pair<const char*, void (Mesh2MainWindow::*)()> fontItems[] = {
        {"数字", &Mesh2MainWindow::pickNumberFont}, {"标签", &Mesh2MainWindow::pickLabelFont},
        {"标题", &Mesh2MainWindow::pickTitleFont},  {"重置", &Mesh2MainWindow::resetFonts}};
    for (const auto& [text, slot] : fontItems)
        connect(fonts->addAction(QString::fromUtf8(text)), &QAction::triggered, this, slot);
}

// Builds the plot, the options on the right and the row of controls below. Starting values are set
// before the signals are connected at the end, so no slot runs during construction.
void Mesh2MainWindow::BuildForm()
{
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("MainWindow"));
    auto* layout = new QGridLayout(central);
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    plot = new Zeb_SurfacePlot(frame);
    // Kept on the plot because loading a file blanks the axis labels; createFunction writes them
    // back from here.
    plot->xLabel = QStringLiteral("标的价格");
    plot->yLabel = QStringLiteral("时间");
    frameLayout->addWidget(plot);
    layout->addWidget(frame, 0, 0);

    auto* right = new QVBoxLayout;
    // The tick only sets how the box starts. It does not change the plot, so it has to agree with
    // the state the plot starts in.
    auto check = [right](const QString& text, bool on) {
        auto* c = new QCheckBox(text);
        c->setChecked(on);
        right->addWidget(c);
        return c;
    };
    projection = check(QStringLiteral("正交投影"), true);
    colorlegend = check(QStringLiteral("图例"), false);
    autoscale = check(QStringLiteral("自动缩放"), true);
    mouseinput = check(QStringLiteral("鼠标操作"), true);
    shader = check(QStringLiteral("阴影"), true);
    auto* scaleGroup = new QGroupBox(QStringLiteral("缩放"));
    scaleGroup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* scaleLayout = new QGridLayout(scaleGroup);
    // Addresses of the members, so that the loop can create the three fields and store them in
    // edit_x, edit_y and edit_z.
    QLineEdit** edits[] = {&edit_x, &edit_y, &edit_z};
    const char* labels[] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i) {
        *edits[i] = new QLineEdit(QStringLiteral("1"));
        // A factor shows with three digits; the widest forms are as long as
        // "0.000888" or "8.88e+08" (a flat Gamma surface stretches z that far).
        // Thirty pixels showed "8.6" of 58.6.
        const QFontMetrics metrics((*edits[i])->fontMetrics());
        const int text = std::max(metrics.horizontalAdvance(QStringLiteral("0.000888")),
                                  metrics.horizontalAdvance(QStringLiteral("8.88e+08")));
        (*edits[i])->setFixedWidth(text + 12);
        scaleLayout->addWidget(new QLabel(QString::fromLatin1(labels[i])), i, 0);
        scaleLayout->addWidget(*edits[i], i, 1);
    }
    right->addWidget(scaleGroup);
    right->addWidget(new QLabel(QStringLiteral("法线")));
    auto* normalsRow = new QHBoxLayout;
    normalsquality = new QSlider(Qt::Vertical);
    normalsquality->setRange(3, 32);
    normalsquality->setPageStep(4);
    normalsquality->setValue(3);
    normalsquality->setInvertedAppearance(true);
    // setNormalLength divides this value by 400, so the range 1 to 100 stands for 0.0025 to 0.25
    // and the starting 8 for 0.02.
    normalslength = new QSlider(Qt::Vertical);
    normalslength->setRange(1, 100);
    normalslength->setPageStep(5);
    normalslength->setValue(8);
    normalslength->setInvertedAppearance(true);
    normalsRow->addWidget(normalsquality);
    normalsRow->addWidget(normalslength);
    right->addLayout(normalsRow);
    right->addStretch();
    layout->addLayout(right, 0, 1);
    layout->setColumnStretch(0, 1);

    auto* bottom = new QHBoxLayout;
    normButton = new QPushButton(QStringLiteral("标准"));
    lighting = new QPushButton(QStringLiteral("光照"));
    // The lighting dialog cannot be opened until the switch beside the button is on.
    lighting->setEnabled(false);
    lightingswitch = new QCheckBox;
    bottom->addWidget(normButton);
    bottom->addWidget(lighting);
    bottom->addWidget(lightingswitch);
    auto* offsBox = new QVBoxLayout;
    offsBox->addWidget(new QLabel(QStringLiteral("多边形偏移")));
    offsSlider = new QSlider(Qt::Horizontal);
    // setPolygonOffset divides by 10, so the slider covers offsets from 0 to 3 and starts at 0.5.
    offsSlider->setRange(0, 30);
    offsSlider->setPageStep(5);
    offsSlider->setValue(5);
    offsSlider->setTickPosition(QSlider::TicksBelow);
    offsSlider->setTickInterval(2);
    offsBox->addWidget(offsSlider);
    bottom->addLayout(offsBox);
    auto* resBox = new QVBoxLayout;
    resBox->addWidget(new QLabel(QStringLiteral("精度")));
    resSlider = new QSlider(Qt::Horizontal);
    resSlider->setTickPosition(QSlider::TicksBelow);
    resSlider->setTickInterval(5);
    resBox->addWidget(resSlider);
    bottom->addLayout(resBox);
    layout->addLayout(bottom, 1, 0, 1, 2);
    setCentralWidget(central);
    resize(800, 600);

    connect(projection, &QCheckBox::toggled, this, &Mesh2MainWindow::toggleProjectionMode);
    connect(colorlegend, &QCheckBox::toggled, this, &Mesh2MainWindow::toggleColorLegend);
    connect(autoscale, &QCheckBox::toggled, this, &Mesh2MainWindow::toggleAutoScale);
    connect(mouseinput, &QCheckBox::toggled, plot, &Qwt3D::Plot3D::enableMouse);
    connect(shader, &QCheckBox::toggled, this, &Mesh2MainWindow::toggleShader);
    // One switch drives two receivers: it enables the button that opens the dialog and turns the
    // plot's lighting on or off.
    connect(lightingswitch, &QCheckBox::toggled, lighting, &QPushButton::setEnabled);
    connect(lightingswitch, &QCheckBox::toggled, this, &Mesh2MainWindow::enableLighting);
    connect(lighting, &QPushButton::clicked, this, &Mesh2MainWindow::pickLighting);
    connect(normButton, &QPushButton::clicked, this, &Mesh2MainWindow::setStandardView);
    connect(offsSlider, &QSlider::valueChanged, this, &Mesh2MainWindow::setPolygonOffset);
    connect(normalsquality, &QSlider::valueChanged, this, &Mesh2MainWindow::setNormalQuality);
    connect(normalslength, &QSlider::valueChanged, this, &Mesh2MainWindow::setNormalLength);
    // editingFinished comes with Enter or when the field loses focus, so half-typed numbers are
    // not applied. setText does not emit it, so showScale can write to these fields without
    // starting a loop.
    connect(edit_x, &QLineEdit::editingFinished, this, &Mesh2MainWindow::on_edit_x_pressed);
    connect(edit_y, &QLineEdit::editingFinished, this, &Mesh2MainWindow::on_edit_y_pressed);
    connect(edit_z, &QLineEdit::editingFinished, this, &Mesh2MainWindow::on_edit_z_pressed);
}

// Moving the combo in code does not emit textActivated, so the surface is built by a direct call.
// A name missing from the combo leaves the selection alone but is still passed on.
void Mesh2MainWindow::ShowSurface(const QString& name)
{
    const int index = functionCombo->findText(name);
    if (index >= 0)
        functionCombo->setCurrentIndex(index);
    createFunction(name);
}

namespace {

// A tic stands across its axis in the units of another axis, which the
// scales stretch unevenly (a spot range of a hundred beside a time of one):
// the spot axis' tics ran far out of the view and took its numbers and label
// with them. Each is kept at 1 % of the scaled box.
void FitTicsToScales(Qwt3D::SurfacePlot* plot)
{
    const Qwt3D::ParallelEpiped hull = plot->hull();
    const Qwt3D::Triple span = hull.maxVertex - hull.minVertex;
    const Qwt3D::Triple scaled(span.x * plot->xScale(), span.y * plot->yScale(), span.z * plot->zScale());
    // With spans of 100, 1 and 5 and scales of 1, 100 and 20, the scaled box is 100 on each side,
    // its diagonal about 173.2 and the tic about 1.73.
    const double tic = scaled.length() / 100;
    // The negated comparisons also catch NaN. The x and y scales are divisors below and must be
    // positive; the z scale is not divided by.
    if (!(tic > 0) || !(plot->xScale() > 0) || !(plot->yScale() > 0))
        return;
    // Tics of the x axes run along y, so the length is divided by the y scale: 1.73 / 100 is about
    // 0.017 in y units. Minor tics get 60 % of the major length.
    for (auto axis : {Qwt3D::X1, Qwt3D::X2, Qwt3D::X3, Qwt3D::X4})
        plot->coordinates()->axes[axis].setTicLength(tic / plot->yScale(), 0.6 * tic / plot->yScale());
    // Tics of the y and z axes run along x and therefore use the x scale.
    for (auto axis : {Qwt3D::Y1, Qwt3D::Y2, Qwt3D::Y3, Qwt3D::Y4, Qwt3D::Z1, Qwt3D::Z2, Qwt3D::Z3, Qwt3D::Z4})
        plot->coordinates()->axes[axis].setTicLength(tic / plot->xScale(), 0.6 * tic / plot->xScale());
}

} // namespace

// Shows the grid with this name. If there are no grids or none has the name, loading is skipped
// and the size text, legend, axis labels and coordinate style are refreshed for the data already
// in the plot.
void Mesh2MainWindow::createFunction(const QString& name)
{
    // Loading may build OpenGL display lists, which belong to the current context, so the plot's
    // context is selected first.
    plot->makeCurrent();
    plot->legend()->setScale(Qwt3D::LINEARSCALE);
    const NEWMAT::Matrix* grid = grids ? greeks3d::GridByName(*grids, name) : nullptr;
    if (grid) {
        greeks3d::SurfaceTable table;
        // About the snowball's own initial price: the grid's rows are of its step,
        // which is no longer a hundredth of that price.
        if (!greeks3d::BuildSurfaceAround(*grid, grids->Line(), grids->dS, grids->setup.S0, table, grids->dt)) {
            Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("矩阵无数据"));
        } else {
            // The plot's loader wants an array of row pointers. They point into the table, so they
            // are valid only while it exists and its rows are not resized.
            std::vector<double*> rows;
            for (auto& row : table.rows)
                rows.push_back(row.data());
            plot->loadFromData(rows.data(), greeks3d::kRows, static_cast<unsigned>(table.columns), table.minX,
                               table.maxX, table.minY, table.maxY);
            // Tics are fitted last because their length depends on both the hull of the new data
            // and the scales set here. The new scales also reach the edit fields through
            // showScale.
            plot->setScale(table.scaleX, table.scaleY, table.scaleZ);
            FitTicsToScales(plot);
        }
    }
    const auto facets = plot->facets();
    dimWidget->setText(greeks3d::SizeText(QStringLiteral("格数 "), facets.first, facets.second));
    // Takes the legend's range from the value axis, so it has to follow the loading of the data.
    updateColorLegend(5, 5);
    auto* coords = plot->coordinates();
    // Each direction has four parallel axes, and the view decides which of them carries the text,
    // so all four get the same label.
    for (auto axis : {Qwt3D::X1, Qwt3D::X2, Qwt3D::X3, Qwt3D::X4})
        coords->axes[axis].setLabelString(plot->xLabel);
    for (auto axis : {Qwt3D::Y1, Qwt3D::Y2, Qwt3D::Y3, Qwt3D::Y4})
        coords->axes[axis].setLabelString(plot->yLabel);
    for (auto axis : {Qwt3D::Z1, Qwt3D::Z2, Qwt3D::Z3, Qwt3D::Z4})
        coords->axes[axis].setLabelString(name);
    plot->setTitle(plot->titleText);
    plot->showColorLegend(true);
    // Applies the chosen style again and, with it, KeepValueNumbersOffTheFloor for the axes of the
    // new surface.
    pickCoordSystem(activeCoord);
}

// Only remembers the format; dumpImage uses it for the file name and for the choice of writer.
void Mesh2MainWindow::setFileType(const QString& format)
{
    outputFormat = format;
}

// Sets box, frame or no axes according to which action was passed. Besides serving the toolbar, it
// is called after a load to apply the remembered choice again.
void Mesh2MainWindow::pickCoordSystem(QAction* action)
{
    if (!action || !plot)
        return;
    // Remembered so that createFunction and ResetAxesAfterLoad can apply the same style to new
    // data.
    activeCoord = action;
    // An empty plot has no data range to take axes from, so a cube from -0.6 to 0.6 is used, with
    // eight major intervals and no minor ones.
    if (!plot->hasData()) {
        plot->createCoordinateSystem(Qwt3D::Triple(-0.6, -0.6, -0.6), Qwt3D::Triple(0.6, 0.6, 0.6));
        for (auto& axis : plot->coordinates()->axes) {
            axis.setMajors(8);
            axis.setMinors(0);
        }
    }
    if (action == Box || action == Frame) {
        plot->setCoordinateStyle(action == Box ? Qwt3D::BOX : Qwt3D::FRAME);
        gridSides->setEnabled(true);
    } else if (action == None) {
        plot->setCoordinateStyle(Qwt3D::NOCOORD);
        // Without axes there are no sides to draw a grid on, so the side buttons are disabled.
        gridSides->setEnabled(false);
    }
    KeepValueNumbersOffTheFloor(plot);
}

void Mesh2MainWindow::pickPlotStyle(QAction* action)
{
    if (!action || !plot)
        return;
    // The "无数据" action matches none of the branches and so keeps NOPLOT, which hides the surface
    // but leaves the axes.
    Qwt3D::PLOTSTYLE style = Qwt3D::NOPLOT;
    if (action == pointstyle)
        style = Qwt3D::POINTS;
    else if (action == wireframe)
        style = Qwt3D::WIREFRAME;
    else if (action == hiddenline)
        style = Qwt3D::HIDDENLINE;
    else if (action == polygon)
        style = Qwt3D::FILLED;
    else if (action == filledmesh)
        style = Qwt3D::FILLEDMESH;
    plot->setPlotStyle(style);
    // A new style changes the stored geometry, so updateData rebuilds it before updateGL repaints;
    // a repaint alone would show the old style.
    plot->updateData();
    plot->updateGL();
}

void Mesh2MainWindow::pickFloorStyle(QAction* action)
{
    if (!action || !plot)
        return;
    // The "空底面" action matches neither branch and keeps NOFLOOR.
    Qwt3D::FLOORSTYLE style = Qwt3D::NOFLOOR;
    if (action == floordata)
        style = Qwt3D::FLOORDATA;
    else if (action == flooriso)
        style = Qwt3D::FLOORISO;
    plot->setFloorStyle(style);
    plot->updateData();
    plot->updateGL();
}

namespace {

// The colour dialog of the seam; false when cancelled.
bool PickColour(QWidget* parent, Qwt3D::RGBA& out)
{
    const QColor c = Dialogs::GetColor(Qt::white, parent, QString());
    // A cancelled dialog returns an invalid colour; the caller's value is then left untouched.
    if (!c.isValid())
        return false;
    out = ToRgba(c);
    return true;
}

} // namespace

void Mesh2MainWindow::pickAxesColor()
{
    Qwt3D::RGBA rgba;
    if (!PickColour(this, rgba))
        return;
    // Axes are drawn apart from the stored surface, so a repaint is enough here, as for the number
    // and label colours.
    plot->coordinates()->setAxesColor(rgba);
    plot->updateGL();
}

void Mesh2MainWindow::pickBgColor()
{
    Qwt3D::RGBA rgba;
    if (!PickColour(this, rgba))
        return;
    plot->setBackgroundColor(rgba);
    plot->updateGL();
}

void Mesh2MainWindow::pickMeshColor()
{
    Qwt3D::RGBA rgba;
    if (!PickColour(this, rgba))
        return;
    plot->setMeshColor(rgba);
    // The mesh colour is part of the surface's stored geometry, so that is rebuilt before the
    // repaint.
    plot->updateData();
    plot->updateGL();
}

void Mesh2MainWindow::pickNumberColor()
{
    Qwt3D::RGBA rgba;
    if (!PickColour(this, rgba))
        return;
    plot->coordinates()->setNumberColor(rgba);
    plot->updateGL();
}

void Mesh2MainWindow::pickLabelColor()
{
    Qwt3D::RGBA rgba;
    if (!PickColour(this, rgba))
        return;
    plot->coordinates()->setLabelColor(rgba);
    plot->updateGL();
}

void Mesh2MainWindow::pickTitleColor()
{
    Qwt3D::RGBA rgba;
    if (!PickColour(this, rgba))
        return;
    plot->setTitleColor(rgba);
    plot->updateGL();
}

void Mesh2MainWindow::pickDataColor()
{
    const QString path = Dialogs::GetOpenFileName(this, QString(), QDir::currentPath(),
                                                  QStringLiteral("Colormap files (*.map *.MAP)"));
    // The path goes on without a test here; adaptDataColors changes nothing when the map cannot be
    // read.
    adaptDataColors(path);
}

// Reads into a separate list first and clears the caller's colours only after success, so a failed
// read leaves them as they were.
bool Mesh2MainWindow::openColorMap(Qwt3D::ColorVector& colours, const QString& path)
{
    std::vector<greeks3d::Rgba> read;
    if (!greeks3d::ReadColorMap(path, read))
        return false;
    colours.clear();
    for (const auto& c : read)
        colours.push_back(Qwt3D::RGBA(c[0], c[1], c[2], c[3]));
    return true;
}

void Mesh2MainWindow::adaptDataColors(const QString& path)
{
    Qwt3D::ColorVector colours;
    if (!openColorMap(colours, path))
        return;
    // setDataColor hands the map to the plot, which destroys its former one, so it must not be
    // deleted here. The size of 100 is replaced by the number of colours read.
    auto* map = new Qwt3D::StandardColor(plot, 100);
    map->setColorVector(colours);
    plot->setDataColor(map);
    // Vertex colours are stored with the surface, so it is rebuilt to take on the new map.
    plot->updateData();
    plot->updateNormals();
    // The legend takes its colours from the map when it is shown, so the call is repeated after
    // the change; passing the stored flag keeps the user's choice of visibility.
    plot->showColorLegend(legend);
    plot->updateGL();
}

void Mesh2MainWindow::pickLighting()
{
    // Shown without blocking, so slider changes can be watched in this window while the dialog is
    // open.
    lightingDlg->show();
}

// Puts everything that the colour menu can change back to black on a white background and gives
// the data a new standard map.
void Mesh2MainWindow::resetColors()
{
    if (!plot)
        return;
    const Qwt3D::RGBA black(0, 0, 0, 1);
    plot->coordinates()->setAxesColor(black);
    plot->setBackgroundColor(Qwt3D::RGBA(1, 1, 1, 1));
    plot->setMeshColor(black);
    plot->updateData();
    plot->coordinates()->setNumberColor(black);
    plot->coordinates()->setLabelColor(black);
    plot->setTitleColor(black);
    // A fresh map of 100 steps replaces one loaded from a file; the plot owns it from here on.
    plot->setDataColor(new Qwt3D::StandardColor(plot, 100));
    plot->updateData();
    plot->updateNormals();
    plot->updateGL();
}

void Mesh2MainWindow::pickNumberFont()
{
    bool ok = false;
    const QFont font = Dialogs::GetFont(&ok, QFont(), this, QString());
    // After a cancel the returned font is not a choice, so the flag decides and not the font.
    if (!ok)
        return;
    plot->coordinates()->setNumberFont(font);
    plot->updateGL();
}

void Mesh2MainWindow::pickLabelFont()
{
    bool ok = false;
    const QFont font = Dialogs::GetFont(&ok, QFont(), this, QString());
    if (!ok)
        return;
    plot->coordinates()->setLabelFont(font);
    plot->updateGL();
}

void Mesh2MainWindow::pickTitleFont()
{
    bool ok = false;
    const QFont font = Dialogs::GetFont(&ok, QFont(), this, QString());
    if (!ok)
        return;
    // The plot takes the title font in parts. Any style other than normal, oblique included, is
    // passed as italic.
    plot->setTitleFont(font.family(), font.pointSize(), font.weight(), font.style() != QFont::StyleNormal);
}

void Mesh2MainWindow::resetFonts()
{
    plot->coordinates()->setNumberFont(QFont(QStringLiteral("Courier"), 12));
    plot->coordinates()->setLabelFont(QFont(QStringLiteral("Courier"), 14, QFont::Bold));
    // The same title font as the constructor sets.
    plot->setTitleFont(QStringLiteral("Arial"), 14, QFont::Normal);
    plot->updateData();
    plot->updateGL();
}

// Restores the opening view. That includes scales of 1, which replace those createFunction fitted
// to the grid, and the scale fields follow through showScale.
void Mesh2MainWindow::setStandardView()
{
    plot->setRotation(30, 0, 15);
    plot->setViewportShift(0.05, 0);
    plot->setScale(1, 1, 1);
    plot->setZoom(0.95);
}

void Mesh2MainWindow::dumpImage()
{
    if (!plot)
        return;
    // The name combines a running counter with the chosen format, so the user is not asked for a
    // file.
    const QString name = greeks3d::DumpFileName(greeks3d::NextDumpCounter(), outputFormat);
    // BSP sorting splits polygons that overlap in depth, so surfaces hiding one another come out
    // in the right order in vector output.
    if (auto* pdf = dynamic_cast<Qwt3D::VectorWriter*>(Qwt3D::IO::outputHandler(QStringLiteral("PDF"))))
        pdf->setSortMode(Qwt3D::VectorWriter::BSPSORT);
    Qwt3D::IO::save(plot, name, outputFormat);
}

void Mesh2MainWindow::toggleAnimation(bool on)
{
    if (on)
        timer->start(redrawWait);
    else
        timer->stop();
}

// Runs on each timer tick and moves the three angles on by one step; the status bar follows
// through rotationChanged.
void Mesh2MainWindow::rotate()
{
    plot->setRotation(greeks3d::RotateStep(plot->xRotation()), greeks3d::RotateStep(plot->yRotation()),
                      greeks3d::RotateStep(plot->zRotation()));
}

void Mesh2MainWindow::toggleProjectionMode(bool on)
{
    plot->setOrtho(on);
}

void Mesh2MainWindow::toggleColorLegend(bool on)
{
    // The wish is stored as well as applied, because loading a file or a colour map shows the
    // legend again from this flag.
    legend = on;
    plot->showColorLegend(on);
}

void Mesh2MainWindow::toggleAutoScale(bool on)
{
    plot->coordinates()->setAutoScale(on);
    plot->updateGL();
}

void Mesh2MainWindow::toggleShader(bool on)
{
    // Gouraud shading blends the colours across a face, flat shading gives the face a single one.
    plot->setShading(on ? Qwt3D::GOURAUD : Qwt3D::FLAT);
}

void Mesh2MainWindow::setPolygonOffset(int value)
{
    // Slider steps are tenths, so 5 gives an offset of 0.5. The offset separates filled faces from
    // the lines drawn on them in depth.
    plot->setPolygonOffset(value / 10.0);
    plot->updateData();
    plot->updateGL();
}

void Mesh2MainWindow::showRotate(double x, double y, double z)
{
    rotateLabel->setText(QStringLiteral(" 角度 (") + G3(x) + QStringLiteral(" ,") + G3(y) + QStringLiteral(" ,")
                         + G3(z) + QLatin1Char(')'));
}

void Mesh2MainWindow::showShift(double x, double y)
{
    shiftLabel->setText(QStringLiteral(" 位移 (") + G3(x) + QStringLiteral(" ,") + G3(y) + QStringLiteral(" )"));
}

void Mesh2MainWindow::showScale(double x, double y, double z)
{
    scaleLabel->setText(QStringLiteral(" 比例 (") + G3(x) + QStringLiteral(" ,") + G3(y) + QStringLiteral(" ,")
                        + G3(z) + QLatin1Char(')'));
    // Scales also change from code, as when a grid is loaded, so the edit fields are brought into
    // line here.
    ApplyScaleEdits(x, y, z);
}

// The fields hold three significant digits, and update_scale reads all three back, so after an
// edit the factors have that precision.
void Mesh2MainWindow::ApplyScaleEdits(double x, double y, double z)
{
    edit_x->setText(G3(x));
    edit_y->setText(G3(y));
    edit_z->setText(G3(z));
}

void Mesh2MainWindow::showZoom(double z)
{
    zoomLabel->setText(QStringLiteral(" 缩放 ") + G3(z));
}

void Mesh2MainWindow::showNormals(bool on)
{
    plot->showNormals(on);
    // Normals are stored apart from the surface, so this rebuilds them without touching the data.
    plot->updateNormals();
    plot->updateGL();
}

void Mesh2MainWindow::setNormalQuality(int value)
{
    plot->setNormalQuality(value);
    plot->updateNormals();
    plot->updateGL();
}

void Mesh2MainWindow::setNormalLength(int value)
{
    // Slider value 8 gives 0.02 and the maximum of 100 gives 0.25.
    plot->setNormalLength(value / 400.0);
    plot->updateNormals();
    plot->updateGL();
}

// Copies the range of the first value axis to the legend, so colours and axis numbers agree. It
// must run after the data has set that axis.
void Mesh2MainWindow::updateColorLegend(int majors, int minors)
{
    plot->legend()->setMajors(majors);
    plot->legend()->setMinors(minors);
    double start = 0, stop = 0;
    plot->coordinates()->axes[Qwt3D::Z1].limits(start, stop);
    plot->legend()->setLimits(start, stop);
}

// One slot per side, because toggled passes on just the new state and not which action sent it.
void Mesh2MainWindow::setLeftGrid(bool on) { setGrid(Qwt3D::LEFT, on); }
void Mesh2MainWindow::setRightGrid(bool on) { setGrid(Qwt3D::RIGHT, on); }
void Mesh2MainWindow::setCeilGrid(bool on) { setGrid(Qwt3D::CEIL, on); }
void Mesh2MainWindow::setFloorGrid(bool on) { setGrid(Qwt3D::FLOOR, on); }
void Mesh2MainWindow::setFrontGrid(bool on) { setGrid(Qwt3D::FRONT, on); }
void Mesh2MainWindow::setBackGrid(bool on) { setGrid(Qwt3D::BACK, on); }

void Mesh2MainWindow::setGrid(Qwt3D::SIDE side, bool on)
{
    if (!plot)
        return;
    int sides = plot->coordinates()->grids();
    // The sides form a bit mask: turning one on adds its bit and turning it off clears that bit
    // alone, so with right and back set, adding the floor keeps both.
    sides = on ? (sides | side) : (sides & ~side);
    // Major and minor lines are on while at least one side remains and go off together with the
    // last one.
    plot->coordinates()->setGridLines(sides != 0, sides != 0, sides);
    plot->updateGL();
}

void Mesh2MainWindow::enableLighting(bool on)
{
    plot->enableLighting(on);
    // Switches on light 0 in both cases; OpenGL ignores it while lighting is disabled.
    plot->illuminate(0);
    plot->updateGL();
}

// The plot takes the three factors together, so all fields are read whichever one was edited. Text
// that is not a number counts as 0.
void Mesh2MainWindow::update_scale()
{
    auto read = [](const QLineEdit* e) {
        bool ok = false;
        const double v = e->text().toDouble(&ok);
        return ok ? v : 0.0;
    };
    plot->setScale(read(edit_x), read(edit_y), read(edit_z));
}

void Mesh2MainWindow::on_edit_x_pressed() { update_scale(); }
void Mesh2MainWindow::on_edit_y_pressed() { update_scale(); }
void Mesh2MainWindow::on_edit_z_pressed() { update_scale(); }

void Mesh2MainWindow::open()
{
    const QString path = Dialogs::GetOpenFileName(this, QString(), QDir::currentPath(),
                                                  QStringLiteral("GridData Files (*.mes *.MES)"));
    // A cancelled dialog returns an empty path, and the current surface then stays.
    if (path.isEmpty() || !plot)
        return;
    filenameWidget->setText(QFileInfo(path).fileName());
    filenameWidget->setToolTip(path);
    // Loading blocks the event loop, so pending events are handled first to let the new file name
    // appear.
    QApplication::processEvents();
    // The reader is chosen by the file's suffix. The cell count and resolution are changed only
    // after a successful load.
    if (Qwt3D::IO::load(plot, path, QFileInfo(path).suffix())) {
        const auto facets = plot->facets();
        dimWidget->setText(greeks3d::SizeText(QStringLiteral("Cells "), facets.first, facets.second));
        // A coarser resolution draws fewer cells of the surface; the slider moves to 3 through
        // resolutionChanged.
        plot->setResolution(3);
    }
    ResetAxesAfterLoad();
    plot->showColorLegend(legend);
}

// Gives the axes of a loaded file neutral settings: four major intervals, five minor ones and no
// labels, since the spot, time and Greek labels do not describe the file's data. Runs after the
// load, because the legend takes its range from the new value axis.
void Mesh2MainWindow::ResetAxesAfterLoad()
{
    for (auto& axis : plot->coordinates()->axes) {
        axis.setMajors(4);
        axis.setMinors(5);
        axis.setLabelString(QString());
    }
    updateColorLegend(4, 5);
    pickCoordSystem(activeCoord);
}

void Mesh2MainWindow::openMesh()
{
    const QString nodes =
        Dialogs::GetOpenFileName(this, QString(), QDir::currentPath(), QStringLiteral("nodes (*.nod)"));
    const QString cells =
        Dialogs::GetOpenFileName(this, QString(), QDir::currentPath(), QStringLiteral("connectivities (*.cel)"));
    // A mesh needs both files, so the plot is left alone if either choice was cancelled.
    if (nodes.isEmpty() || cells.isEmpty() || !plot)
        return;
    greeks3d::Mesh mesh;
    QString error;
    // A malformed file leaves the plot as it was: the library would index
    // outside the nodes.
    if (!greeks3d::ReadMesh(nodes, cells, mesh, error)) {
        Dialogs::Critical(this, QStringLiteral("错误："), error);
        return;
    }
    Qwt3D::TripleField nodeField;
    nodeField.reserve(mesh.nodes.size());
    // The order of the nodes is kept because the cells refer to them by position.
    for (const auto& n : mesh.nodes)
        nodeField.push_back(Qwt3D::Triple(n[0], n[1], n[2]));
    Qwt3D::CellField cellField(mesh.cells.begin(), mesh.cells.end());
    plot->makeCurrent();
    plot->loadFromData(nodeField, cellField);
    // For a mesh of free cells the first number is the cell count; there is no second dimension to
    // show as there is for a grid.
    dimWidget->setText(QStringLiteral("格数 ") + QString::number(plot->facets().first));
    ResetAxesAfterLoad();
}
