#pragma once

// The trade windows' fixture: a scratch database with the leg catalogue and
// two booked trades (otc_book.sql), the structure dictionary, a weekday
// calendar and the underlying 600000.SH.

#include "stores/SecuInfoManager.h"
#include "support/InstalledDatabase.h"
#include "tests/pricing/LegTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace producttest {

class TradeDb : public ::testing::TestWithParam<TestDb::Backend>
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

// A file in a temporary directory with the given bytes.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes);

} // namespace producttest

#define VELK_PRODUCT_BACKENDS(suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                      \
                             ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), \
                             producttest::BackendName)
