#pragma once

#include <QString>

#include <array>
#include <vector>

// The finite-element mesh files of the 3-D window, read without OpenGL.
//
// Nodes (*.nod): one node a line, three numbers "x y z" separated by blanks or
// tabs; the first node line is node 0. Connectivities (*.cel): one cell a line,
// the zero-based indices of its nodes (at least three, in drawing order).
// Blank lines and lines starting with '#' are skipped; line numbers in the
// messages count every line of the file from 1.
namespace greeks3d {

struct Mesh
{
    std::vector<std::array<double, 3>> nodes;
    std::vector<std::vector<unsigned>> cells;
};

// False with a message naming the file and the line of the first fault; `out`
// is then untouched.
bool ReadMesh(const QString& nodesPath, const QString& cellsPath, Mesh& out, QString& error);

} // namespace greeks3d
