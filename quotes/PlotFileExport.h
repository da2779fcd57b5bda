#pragma once

#include <QSizeF>
#include <QString>

class QwtPlot;

// Writes a plot to a file in the format its suffix names: "pdf", "svg" or an
// image format Qt can write. Unlike Qwt's own export, the caller learns whether
// the file was really written.
namespace PlotFileExport {

// The save dialog's filter: PDF, SVG, then every writable image format.
QString Filter();
// A name without suffix gets ".png" (the proposed name has none).
QString WithFormatSuffix(const QString& path);
// Renders the plot at sizeMM and dpi into `path` (replaced whole, or left as
// it was on failure). False with a reason for an unknown format or a file that
// cannot be written.
bool Write(QwtPlot* plot, const QString& path, const QSizeF& sizeMM, int dpi, QString* error);

} // namespace PlotFileExport
