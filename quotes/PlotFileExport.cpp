/*
 * Renders a Qwt plot as PDF, SVG or a raster image, chosen by the suffix of the path. Write draws
 * into a memory buffer first and opens the target only when there are bytes to store, so a failed
 * rendering does not reach the file. Vector and raster output take their size from the same
 * conversion of millimetres to dots. Filter and WithFormatSuffix serve the step before, when a
 * path is being chosen.
 */
#include "quotes/PlotFileExport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <qwt_plot.h>
#include <qwt_plot_renderer.h>

namespace {

constexpr double kMmPerInch = 25.4;

// Lower case, because Write compares these names with a lower-cased suffix.
QStringList ImageFormats()
{
    QStringList formats;
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        formats << QString::fromLatin1(format).toLower();
    return formats;
}

// Converts millimetres to dots: 254 x 127 mm at 100 dpi gives 1000 x 500.
QRectF DocumentRect(const QSizeF& sizeMM, int dpi)
{
    return QRectF(0.0, 0.0, sizeMM.width() / kMmPerInch * dpi, sizeMM.height() / kMmPerInch * dpi);
}

bool RenderVector(QwtPlot* plot, const QString& format, const QSizeF& sizeMM, int dpi, QBuffer& out)
{
    QwtPlotRenderer renderer;
    const QRectF rect = DocumentRect(sizeMM, dpi);
    const QString title = plot->title().text().isEmpty() ? QStringLiteral("Plot") : plot->title().text();
    QPainter painter;
    if (format == QLatin1String("pdf")) {
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(sizeMM, QPageSize::Millimeter));
        writer.setTitle(title);
        // With margins the drawing origin would move inward and the rectangle would no longer
        // cover the page.
        writer.setPageMargins(QMarginsF());
        // The rectangle is counted in dots at this dpi, so the writer must use the same resolution
        // for the plot to fill the page.
        writer.setResolution(dpi);
        if (!painter.begin(&writer))
            return false;
        renderer.render(plot, &painter, rect);
        // The painter is declared before the writer and outlives it, so it has to be ended here
        // while the writer still exists.
        return painter.end();
    }
    QSvgGenerator generator;
    generator.setTitle(title);
    generator.setOutputDevice(&out);
    generator.setResolution(dpi);
    generator.setViewBox(rect);
    if (!painter.begin(&generator))
        return false;
    renderer.render(plot, &painter, rect);
    return painter.end();
}

bool RenderImage(QwtPlot* plot, const QString& format, const QSizeF& sizeMM, int dpi, QBuffer& out)
{
    const QRect rect = DocumentRect(sizeMM, dpi).toRect();
    // Image files store dots per metre: 96 dpi becomes 3780.
    const int dotsPerMeter = qRound(dpi / kMmPerInch * 1000.0);
    QImage image(rect.size(), QImage::Format_ARGB32);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds uninitialised memory, so the background has to be filled before drawing.
    image.fill(QColor(Qt::white).rgb());
    QPainter painter(&image);
    QwtPlotRenderer().render(plot, &painter, rect);
    painter.end();
    return image.save(&out, format.toLatin1().constData());
}

} // namespace

namespace PlotFileExport {

QString Filter()
{
    QStringList images;
    for (const QString& format : ImageFormats())
        images << QStringLiteral("*.") + format;
    return QStringLiteral("PDF Documents (*.pdf);;SVG Documents (*.svg);;Images (%1)").arg(images.join(' '));
}

QString WithFormatSuffix(const QString& path)
{
    // "plot" becomes "plot.png" and "plot.svg" stays. An empty path stays empty, so it does not
    // turn into a file named ".png".
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".png");
}

bool Write(QwtPlot* plot, const QString& path, const QSizeF& sizeMM, int dpi, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString format = QFileInfo(path).suffix().toLower();
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    bool rendered = false;
    // The vector formats are tested first, so they never go through the raster path, even if Qt
    // lists one as an image format.
    if (format == QLatin1String("pdf") || format == QLatin1String("svg"))
        rendered = RenderVector(plot, format, sizeMM, dpi, bytes);
    else if (ImageFormats().contains(format))
        rendered = RenderImage(plot, format, sizeMM, dpi, bytes);
    else
        return fail(QStringLiteral("不支持的文件格式：%1").arg(format));
    if (!rendered || bytes.data().isEmpty())
        return fail(QStringLiteral("无法生成图片"));
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(path);
    // A short write counts as a failure. Without a commit the QSaveFile discards its temporary
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data()) != bytes.data().size() || !file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace PlotFileExport
