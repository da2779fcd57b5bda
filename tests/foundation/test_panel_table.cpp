/*
 * Checks a fixed table that maps GBK panel names to numeric ids. One test walks the whole table
 * for termination, clean decoding, unique names, id order, and the exact sets of ids that have two
 * names or none. The other looks names up by their bytes through a local helper, so near matches
 * must fail. Adding or removing an entry means updating the id lists here.
 */
#include "foundation/LocalCodec.h"
#include "foundation/PanelTable.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {
// The registry's rule: the Qt name turned into GBK, compared byte for byte.
const PanelEntry* FindByName(const QString& name)
{
    // Converted once, outside the search; the lambda then compares whole byte strings, so case,
    // width and blanks all matter.
    const QByteArray gbk = ToLocal8(name);
    const auto it = std::find_if(PanelTableBegin(), PanelTableEnd(), [&](const PanelEntry& e) {
        return gbk == QByteArray(e.Name);
    });
    // The end iterator must not be dereferenced, so a name that is not found becomes null.
    return it == PanelTableEnd() ? nullptr : it;
}
} // namespace

TEST(PanelTable, HoldsUniqueNamesAndTheSharedAndMissingIds)
{
    QSet<QByteArray> names;
    std::map<int, int> namesPerId;
    size_t longest = 0;
    for (const PanelEntry& e : PanelTable) {
        // Bounded by the array size, so a name that fills its array without a terminator is
        // reported and not read past its end.
        const size_t length = strnlen(e.Name, sizeof e.Name);
        ASSERT_LT(length, sizeof e.Name) << "id " << e.Id << " is not terminated";
        longest = std::max(longest, length);
        // Every name decodes as GBK without loss.
        EXPECT_EQ(ToLocal8(FromLocal8(e.Name)), QByteArray(e.Name)) << "id " << e.Id;
        EXPECT_FALSE(FromLocal8(e.Name).contains(QChar::ReplacementCharacter)) << "id " << e.Id;
        names.insert(QByteArray(e.Name));
        ++namesPerId[e.Id];
    }
    // The set drops duplicates, so equal sizes prove that no name occurs twice.
    EXPECT_EQ(names.size(), PanelTableSize);
    // Nine Chinese characters at two GBK bytes each.
    EXPECT_EQ(longest, 18u);

    std::vector<int> shared, missing;
    for (int id = 0; id <= 139; ++id) {
        // Asks count first, because operator[] on the map would insert an entry for a missing id.
        const int n = namesPerId.count(id) ? namesPerId[id] : 0;
        if (n == 2)
            shared.push_back(id);
        if (n == 0)
            missing.push_back(id);
        EXPECT_LE(n, 2) << "id " << id;
    }
    EXPECT_EQ(shared, (std::vector<int>{29, 56, 73, 84, 85, 91, 119}));
    EXPECT_EQ(missing, (std::vector<int>{0, 74, 129, 130, 138}));
    // The loop stops at 139; this catches an id above it.
    EXPECT_EQ(namesPerId.rbegin()->first, 139);
    // Equal neighbours count as sorted, which the ids with two names need.
    EXPECT_TRUE(std::is_sorted(PanelTableBegin(), PanelTableEnd(),
                               [](const PanelEntry& a, const PanelEntry& b) { return a.Id < b.Id; }));
}

TEST(PanelTable, NamesFindTheirPanelByExactBytes)
{
    struct Case
    {
        const char* label;
        const char* name;  // UTF-8
        // Zero can stand for no entry because the other test proves that no panel has that id.
        int id;            // 0: no entry
    };
    const Case cases[] = {
        {"first", "部门架构", 1},
        {"last", "草稿箱", 139},
        {"longest name", "远期保证金成本报告", 64},
        {"surface, long name", "波动率曲面", 29},
        {"surface, short name", "波动率", 29},
        {"portfolio settlement", "资产组合清算", 119},
        {"account settlement", "交易账户清算", 119},
        {"quotes board with Latin T", "T形报价", 31},
        {"lower-case t", "t形报价", 0},
        {"full-width T", "Ｔ形报价", 0},
        {"trailing blank", "波动率 ", 0},
        {"leading blank", " 波动率", 0},
        {"unknown", "行情中心", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        const PanelEntry* entry = FindByName(QString::fromUtf8(c.name));
        if (c.id == 0) {
            EXPECT_EQ(entry, nullptr) << c.label;
        } else {
            // Stops before the dereference below when the name was not found.
            ASSERT_NE(entry, nullptr) << c.label;
            EXPECT_EQ(entry->Id, c.id) << c.label;
        }
    }
}
