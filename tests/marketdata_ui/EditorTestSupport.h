#pragma once

#include "MarketDataTestSupport.h"

#include "stores/SecuInfoManager.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <memory>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace MarketDataTest {

// A few securities in memory: 600000.SH 浦发银行 (stock, 2 decimals),
// 000001.SZ 平安银行, 510050.SH 50ETF, 510500.SH 500ETF (funds), 000905.SH
// 中证500 (index).
class SecuritiesInMemory
{
public:
    SecuritiesInMemory();
    ~SecuritiesInMemory();

private:
    std::unique_ptr<SecuInfoManager> manager;
};

// The scratch database (with the editors' fixture unless a test names
// others), the securities and a clean panel registry afterwards.
class EditorDbTest : public DbTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    QStringList Fixtures() const override { return {}; }

    std::unique_ptr<SecuritiesInMemory> securities;
};

// The first button (below `w`) whose text is `text`; null when none.
QPushButton* FindButton(QWidget* w, const QString& text);
// Clicks it (failing the test when it is missing).
void Click(QWidget* w, const QString& text);
// Writes a temporary file with the bytes given; its path.
QString WriteTempFile(const QString& name, const QByteArray& bytes);

} // namespace MarketDataTest
