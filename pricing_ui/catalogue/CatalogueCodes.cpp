/*
 * Turns the catalogue's one-character codes into positions in the name lists by their distance
 * from the first code, so the order of each list is part of the mapping. It also builds the row
 * query and the picture size.
 */
#include "pricing_ui/catalogue/CatalogueCodes.h"

#include "foundation/SqlText.h"

namespace catalogue {

QStringList FlagNames()
{
    return {QStringLiteral("必须"), QStringLiteral("可缺省"), QStringLiteral("选项"), QStringLiteral("辅助参数")};
}

QStringList ParamTypeNames()
{
    return {QStringLiteral("字符串"), QStringLiteral("价格"),   QStringLiteral("日期"),     QStringLiteral("百分比"),
            QStringLiteral("金额"),   QStringLiteral("参与率"), QStringLiteral("收益率"),   QStringLiteral("数字"),
            QStringLiteral("是否年化"), QStringLiteral("方向"), QStringLiteral("频率")};
}

int FlagIndex(char code)
{
    return code >= '1' && code <= '4' ? code - '1' : 0;
}

int ParamTypeIndex(char code)
{
    // ':' follows '9' in ASCII, so ':' - '0' is 10, the eleventh name.
    return code >= '0' && code <= ':' ? code - '0' : 0;
}

int YesNoIndex(char code)
{
    return code == 'Y' ? 0 : 1;
}

QString StructureRowsSql(const QString& structure)
{
    return QStringLiteral("select * from structure_param_list_clean ") +
           BuildWhereClause({structure}, {QStringLiteral("Type")}) + QStringLiteral(" order by NO;");
}

QSize PictureLabelSize(int labelHeight, const QSize& image)
{
    if (image.height() <= 0)
        return QSize();
    // Multiplying before the integer division keeps the ratio: height 400 with an 800 x 600 image
    // gives 533, while dividing first would give 400.
    return QSize(labelHeight * image.width() / image.height(), labelHeight);
}

} // namespace catalogue
