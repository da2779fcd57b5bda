#pragma once

// The trade windows' fixture: a scratch database with the leg catalogue and
// two booked trades (otc_book.sql), the structure dictionary, a weekday
// calendar and the underlying 600000.SH.

#include "pricing/params/OptionStructure.h"
#include "products/ProductHooks.h"
#include "stores/SecuInfoManager.h"
#include "support/InstalledDatabase.h"
#include "tests/pricing/LegTestSupport.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>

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

// Stands in for the pricing tools' parameter table: one column per leg with
// the pricing number, an "X" and a "*" button in row 0.
struct ParamTableStandIn
{
    std::vector<OptionStructure> legs;

    ParamTableStandIn()
    {
        ProductHooks::SetFillParamTable([this](QTableWidget* table, const std::vector<OptionStructure>& given,
                                               const ProductHooks::ButtonConnector& onX,
                                               const ProductHooks::ButtonConnector& onO) {
            legs = given;
            table->clear();
            table->setColumnCount(1 + static_cast<int>(given.size()));
            table->setRowCount(2);
            for (int c = 1; c <= static_cast<int>(given.size()); ++c) {
                auto* cell = new QWidget;
                auto* box = new QHBoxLayout(cell);
                auto* x = new QPushButton(QStringLiteral("X"));
                auto* o = new QPushButton(QStringLiteral("*"));
                box->addWidget(x);
                box->addWidget(o);
                table->setCellWidget(0, c, cell);
                if (onX)
                    onX(x);
                if (onO)
                    onO(o);
            }
        });
        ProductHooks::SetOpenObservationEditor([this](QTableWidget*, int column, bool tableOnly) {
            editorColumn = column;
            editorTableOnly = tableOnly;
        });
    }
    ~ParamTableStandIn()
    {
        ProductHooks::SetFillParamTable({});
        ProductHooks::SetOpenObservationEditor({});
    }
    int editorColumn = -1;
    bool editorTableOnly = false;
};

// A file in a temporary directory with the given bytes.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes);

} // namespace producttest

#define VELK_PRODUCT_BACKENDS(suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                      \
                             ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), \
                             producttest::BackendName)
