#pragma once

// The pricing windows' fixture: a scratch database with the leg catalogue,
// the structure dictionary, a weekday calendar and the underlying 600000.SH.

#include "stores/SecuInfoManager.h"
#include "support/InstalledDatabase.h"
#include "tests/pricing/LegTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

class OptionStructure;
class QTableWidget;

namespace pricinguitest {

class LegDb : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TestDb::InstalledDb> db;
    std::unique_ptr<legtest::LoadedDictionary> dictionary;
    std::unique_ptr<legtest::WeekdayCalendar> calendar;
    SecuInfoManager secu;
};

inline std::string BackendName(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

// Row of the name in column 0, -1 when absent.
int RowOf(QTableWidget* table, const QString& name);
QString Cell(QTableWidget* table, int row, int column);

} // namespace pricinguitest

#define VELK_PRICING_UI_BACKENDS(suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                      \
                             ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), \
                             pricinguitest::BackendName)
