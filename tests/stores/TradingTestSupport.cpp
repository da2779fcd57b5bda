#include "TradingTestSupport.h"

#include "foundation/LocalCodec.h"

namespace TradingTest {

QString Gbk(const char* text)
{
    return FromLocal8(text);
}

bool Logged(int mark, const QString& text)
{
    for (const QString& message : TestLog::MessagesSince(mark))
        if (message.contains(text))
            return true;
    return false;
}

} // namespace TradingTest
