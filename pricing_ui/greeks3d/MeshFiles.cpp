/*
 * Reads a polygon mesh from two text files, one with node coordinates and one with cells that
 * refer to those nodes by index. Both passes share a line reader that skips blank and comment
 * lines and hands the split fields to a callback, which stores them or refuses with a reason.
 * Nodes must be read first, because their count is the limit for the cell indices. The result is
 * built in a local mesh and reaches the caller only once both files are accepted.
 */
#include "pricing_ui/greeks3d/MeshFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace greeks3d {

namespace {

// Calls `take` with the fields of every line that holds data; stops with false
// when `take` refuses a line or the file cannot be read.
bool ForEachDataLine(const QString& path, QString& error,
                     const std::function<bool(const QStringList&, QString&)>& take)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("无法打开文件 %1").arg(name);
        return false;
    }
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        // Trimming removes the line ending and outer blanks, which would otherwise give empty
        // fields at the ends of the split.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString reason;
        if (!take(line.split(blanks), reason)) {
            // One arg call with three strings fills all places in a single pass, so a "%2" inside
            // a file name or a quoted field is not taken for a placeholder.
            error = QStringLiteral("%1 第%2行：%3").arg(name, QString::number(number), reason);
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadMesh(const QString& nodesPath, const QString& cellsPath, Mesh& out, QString& error)
{
    Mesh mesh;
    const bool nodesRead = ForEachDataLine(nodesPath, error, [&](const QStringList& fields, QString& reason) {
        std::array<double, 3> node{};
        // A wrong field count makes ok false before the loop, so fields is never indexed past its
        // end.
        bool ok = fields.size() == 3;
        for (int i = 0; ok && i < 3; ++i) {
            node[static_cast<size_t>(i)] = fields[i].toDouble(&ok);
            ok = ok && std::isfinite(node[static_cast<size_t>(i)]);
        }
        if (!ok) {
            reason = QStringLiteral("节点须为三个数字 x y z");
            return false;
        }
        mesh.nodes.push_back(node);
        return true;
    });
    if (!nodesRead)
        return false;
    if (mesh.nodes.empty()) {
        error = QStringLiteral("%1 中没有节点").arg(QFileInfo(nodesPath).fileName());
        return false;
    }
    // Fixed after the node pass; with 4 nodes the valid indices are 0 to 3, and 4 is refused.
    const unsigned count = static_cast<unsigned>(mesh.nodes.size());
    const bool cellsRead = ForEachDataLine(cellsPath, error, [&](const QStringList& fields, QString& reason) {
        if (fields.size() < 3) {
            reason = QStringLiteral("单元须有至少三个节点编号");
            return false;
        }
        std::vector<unsigned> cell;
        for (const QString& field : fields) {
            bool ok = false;
            // toUInt fails on "-1" and "1.5" alike, so negative and fractional indices end here. A
            // repeated index within a cell is accepted.
            const unsigned index = field.toUInt(&ok);
            if (!ok) {
                reason = QStringLiteral("“%1”不是节点编号").arg(field);
                return false;
            }
            // The plotting library indexes the nodes without checking.
            if (index >= count) {
                reason = QStringLiteral("节点编号 %1 不存在（共 %2 个节点，编号从 0 起）").arg(index).arg(count);
                return false;
            }
            cell.push_back(index);
        }
        mesh.cells.push_back(std::move(cell));
        return true;
    });
    if (!cellsRead)
        return false;
    if (mesh.cells.empty()) {
        error = QStringLiteral("%1 中没有单元").arg(QFileInfo(cellsPath).fileName());
        return false;
    }
    // On every failure path out keeps its former contents and only error is written.
    out = std::move(mesh);
    return true;
}

} // namespace greeks3d
