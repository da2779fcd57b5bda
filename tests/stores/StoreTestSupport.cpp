#include "StoreTestSupport.h"

#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>();
        base = dir->filePath("log/stores");
        Logger::Instance().Init(base.toLocal8Bit().constData());
    }
    QString File() const { return base + "_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log"; }

    std::unique_ptr<QTemporaryDir> dir;
    QString base;
};

LogEnvironment* environment = static_cast<LogEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new LogEnvironment));

} // namespace

namespace StoreTest {

std::string LogText()
{
    Logger::Instance().Flush();
    QFile f(environment->File());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

size_t LogMark()
{
    return LogText().size();
}

std::string LogSince(size_t mark)
{
    const std::string text = LogText();
    return mark < text.size() ? text.substr(mark) : std::string();
}

QString Gbk(const char* text)
{
    return FromLocal8(text);
}

} // namespace StoreTest
