#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// How the structure catalogue's one-character codes read on screen.
namespace catalogue {

// "必须", "可缺省", "选项", "辅助参数".
QStringList FlagNames();
// "字符串" .. "频率", the codes '0' .. ':'.
QStringList ParamTypeNames();
// Index into the list; 0 for any code outside it (also an empty column).
int FlagIndex(char code);
int ParamTypeIndex(char code);
// 0 ("是") for 'Y', else 1 ("否").
int YesNoIndex(char code);
// The catalogue rows of one structure in their order.
QString StructureRowsSql(const QString& structure);
// The picture keeps the label's height and the image's proportions; an
// empty image leaves the label's size.
QSize PictureLabelSize(int labelHeight, const QSize& image);

} // namespace catalogue
