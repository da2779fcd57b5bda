#include "foundation/StructureTypes.h"

// Id, name (GBK bytes, text in the comment), Kind, Flag1, EvaluateByPde, Flag3.
const StructureType StructureTypeTable[30] = {
    {1, "\xcf\xe3\xb2\xdd", 0, 1, 1, 1}, // 香草
    {10, "\xd1\xc7\xca\xbd", 1, 1, 0, 1}, // 亚式
    {11, "\xc7\xc3\xb3\xf6", 0, 1, 1, 1}, // 敲出
    {12, "\xc7\xc3\xc8\xeb", 0, 1, 1, 1}, // 敲入
    {13, "\xcb\xab\xf6\xe8", 1, 0, 1, 1}, // 双鲨
    {14, "\xb6\xfe\xd4\xaa\xc5\xb7\xca\xbd", 1, 1, 0, 1}, // 二元欧式
    {15, "\xb6\xfe\xd4\xaa\xc3\xc0\xca\xbd", 1, 1, 0, 1}, // 二元美式
    {16, "\xd2\xbb\xb4\xa5\xbc\xb4\xb8\xb6", 0, 1, 1, 1}, // 一触即付
    {17, "\xb6\xfe\xd4\xaa\xb0\xbc\xca\xbd", 0, 1, 1, 1}, // 二元凹式
    {18, "\xb6\xfe\xd4\xaa\xcd\xb9\xca\xbd", 0, 1, 1, 1}, // 二元凸式
    {19, "\xc7\xf8\xbc\xe4\xc0\xdb\xbc\xc6", 1, 1, 0, 1}, // 区间累计
    {20, "\xc0\xdb\xb9\xba", 1, 0, 1, 1}, // 累购
    {21, "\xc0\xdb\xb9\xc1", 1, 0, 1, 1}, // 累沽
    {22, "\xd7\xd4\xb6\xaf\xca\xea\xbb\xd8", 1, 0, 1, 1}, // 自动赎回
    {23, "\xd1\xa9\xc7\xf2", 1, 0, 1, 1}, // 雪球
    {24, "\xb7\xef\xbb\xcb", 1, 0, 1, 1}, // 凤凰
    {25, "\xb0\xb2\xc8\xab\xc6\xf8\xc4\xd2", 1, 0, 1, 1}, // 安全气囊
    {2, "\xc5\xa3\xca\xd0\xbc\xdb\xb2\xee", 0, 1, 1, 1}, // 牛市价差
    {3, "\xd0\xdc\xca\xd0\xbc\xdb\xb2\xee", 0, 1, 1, 1}, // 熊市价差
    {4, "\xbf\xe7\xca\xbd", 0, 1, 1, 1}, // 跨式
    {5, "\xbf\xed\xbf\xe7\xca\xbd", 0, 1, 1, 1}, // 宽跨式
    {6, "\xb7\xe7\xcf\xd5\xc4\xe6\xd7\xaa", 0, 1, 1, 1}, // 风险逆转
    {7, "\xc1\xec\xbf\xda", 0, 1, 1, 1}, // 领口
    {8, "\xd5\xdb\xbc\xdb", 0, 1, 1, 1}, // 折价
    {9, "\xb3\xd6\xd0\xf8", 0, 1, 1, 1}, // 持续
    {26, "\xcb\xab\xbd\xd3\xb4\xa5", 1, 0, 1, 1}, // 双接触
    {27, "\xcb\xab\xb2\xbb\xbd\xd3\xb4\xa5", 1, 0, 1, 1}, // 双不接触
    {28, "\xc8\xfd\xb2\xe3\xbd\xd7\xcc\xdd", 1, 0, 1, 1}, // 三层阶梯
    {29, "\xcb\xc4\xb2\xe3\xbd\xd7\xcc\xdd", 1, 0, 1, 1}, // 四层阶梯
    {30, "\xc6\xe4\xcb\xfb", 0, 1, 1, 1}, // 其他
};
