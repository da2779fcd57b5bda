#pragma once

#include <QList>
#include <QStringList>
#include <QVector>

#include <qwt_plot.h>
#include <qwt_text.h>

#include <string>
#include <vector>

class QColor;
class QwtPlotMultiBarChart;
class StringScaleDraw;

// A bar chart of groups of bars, side by side or stacked, with group labels
// under the groups and a legend of the bar series. Texts given as std::string
// are UTF-8. Typical use: Clear, setMode, one setData per group, setBarTitle,
// setBunchTitle, Draw.
class MultiBarChart : public QwtPlot
{
    Q_OBJECT
public:
    explicit MultiBarChart(QWidget* parent = nullptr);
    ~MultiBarChart() override;

    // Colour of bar series b: one of ten, repeating.
    static QColor SeriesColour(int bar);

    const QVector<QVector<double>>& Rows() const { return rows; }
    const QStringList& GroupLabels() const { return groupLabels; }
    const QList<QwtText>& BarTitles() const { return barTitles; }
    QwtPlotMultiBarChart* BarItem() const { return barItem; }

public slots:
    void setMode(int mode);
    void setOrientation(int orientation);
    void setXTitle(const char* title);
    void setYTitle(const char* title);
    void exportChart();
    void setBarTitle(std::vector<std::string> titles);
    void setBunchTitle(std::vector<std::string> labels);
    void SetXBottomLabelRotation(int degrees);
    void SetXBottomMaxMajor(int ticks);
    void setData(std::vector<double>& values, int index);
    void setData(std::vector<double>& values);
    void UpdateData(double value, int bar, int group);
    void Draw();
    void Clear();

private:
    QString plotTitle = QStringLiteral("Bar Chart");
    QString yTitle;
    QString xTitle;
    QwtPlotMultiBarChart* barItem;
    StringScaleDraw* groupLabelDraw;
    bool groupLabelDrawInstalled = false;
    int labelRotation = 0;
    int bottomMaxMajor = 0;
    QStringList groupLabels;
    QList<QwtText> barTitles;
    QVector<QVector<double>> rows;
};
