/*
 * Checks the conversions between JSON text or bytes and QJsonObject, and the insertion of a single
 * pair. Parsing reports no error: bad input comes back as an empty object, so a caller cannot tell
 * it from an empty JSON object.
 */
#include "foundation/JsonHelpers.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

TEST(JsonText, ParseMalformedGivesEmpty)
{
    EXPECT_TRUE(StringToJsonObject(QString()).isEmpty());
    EXPECT_TRUE(StringToJsonObject(QStringLiteral("{not json")).isEmpty());
    // Valid JSON, but an array and not an object, so it counts as bad input too.
    EXPECT_TRUE(StringToJsonObject(QStringLiteral("[1, 2]")).isEmpty());
    EXPECT_TRUE(BytesToJsonObject(QByteArray()).isEmpty());
    EXPECT_TRUE(BytesToJsonObject(QByteArray("\"text\"")).isEmpty());

    const QJsonObject o = StringToJsonObject(QString::fromUtf8(R"({"名称": "雪球", "n": "1"})"));
    EXPECT_EQ(o.value(QString::fromUtf8("名称")).toString(), QString::fromUtf8("雪球"));
    EXPECT_EQ(BytesToJsonObject(QByteArray(R"({"a": "b"})")).value("a").toString(), QStringLiteral("b"));
}

TEST(JsonText, IndentedFormAndRoundTrip)
{
    // The text form of an empty object is an empty string, while the byte form checked at the end
    // still has its braces.
    EXPECT_EQ(JsonObjectToString(QJsonObject()), QString());

    QJsonObject o;
    o.insert("b", QString::fromUtf8("价格"));
    o.insert("a", "1");
    // Keys sorted, four-space indentation, UTF-8, closing line feed.
    const QByteArray bytes = JsonObjectToBytes(o);
    EXPECT_EQ(bytes, QString::fromUtf8("{\n    \"a\": \"1\",\n    \"b\": \"价格\"\n}\n").toUtf8());
    EXPECT_EQ(JsonObjectToString(o), QString::fromUtf8(bytes));
    EXPECT_EQ(StringToJsonObject(JsonObjectToString(o)), o);
    EXPECT_EQ(BytesToJsonObject(bytes), o);
    EXPECT_EQ(JsonObjectToBytes(QJsonObject()), QByteArray("{\n}\n"));
}

TEST(JsonText, InsertPair)
{
    QJsonObject o;
    // An empty key is refused and leaves the object unchanged.
    EXPECT_FALSE(InsertJsonPair(o, qMakePair(QString(), QStringLiteral("x"))));
    EXPECT_TRUE(o.isEmpty());

    EXPECT_TRUE(InsertJsonPair(o, qMakePair(QStringLiteral("k"), QStringLiteral("1"))));
    // Inserting an existing key replaces its value, so the size stays 1.
    EXPECT_TRUE(InsertJsonPair(o, qMakePair(QStringLiteral("k"), QStringLiteral("2"))));
    ASSERT_EQ(o.size(), 1);
    // Values are always JSON strings.
    EXPECT_TRUE(o.value("k").isString());
    EXPECT_EQ(o.value("k").toString(), QStringLiteral("2"));
}

} // namespace
