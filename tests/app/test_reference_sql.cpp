/*
 * Runs the book, product, client, value-list and response functions against a real database and
 * checks both what they find and what they answer when nothing matches. Tests fill the tables
 * through Run and then call free functions that take no connection, so both sides have to work on
 * the one database the fixture provides. A missing row is told by a value, not an error: "-" for
 * texts, -1 for a client account. Several texts carry quotes or %1, which would be damaged if they
 * were pasted into a statement.
 */
#include "SqlFixture.h"

#include "app/ReferenceSql.h"
#include "app/RowTables.h"
#include "app/records/ResponseRow.h"

using SqlTest::TrickyTexts;

namespace {
class ReferenceSqlTest : public SqlTest::Fixture
{
protected:
    // The name follows from the id (1 gives "book1"), and mode is bound as given, so "" is stored
    // as an empty text, not as NULL.
    void AddBook(int id, const QString& type, int account, const QString& status, const QString& mode)
    {
        Run("insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (?, ?, ?, ?, ?, ?)",
            {id, type, QString("book%1").arg(id), account, status, mode});
    }

    void AddClient(const QString& id, const QString& counterparty, const QString& name, int account)
    {
        Run("insert into client_basic_info (ClientID, CounterpartyID, ClientName, ClientAccount) values (?, ?, ?, ?)",
            {id, counterparty, name, account});
    }
};
} // namespace

TEST_P(ReferenceSqlTest, EnumerationListGivesTheFifthColumnInValueOrder)
{
    // The second column goes in as 3, 1, 2, so insertion order cannot pass for value order; the
    // row under 3 must stay out of the list for 2.
    Run("insert into enumeration_dict values (2, 3, 'cat', 'c', '银行')");
    Run("insert into enumeration_dict values (2, 1, 'cat', 'a', '券商')");
    Run("insert into enumeration_dict values (3, 1, 'type', 'x', '私募')");
    Run("insert into enumeration_dict values (2, 2, 'cat', 'b', ?)", {"O'Neil"});
    // The entry already present shows that the loader appends, and the returned 3 counts just the
    // rows added.
    QStringList items{"-"};
    EXPECT_EQ(LoadEnumerationDict(2, items), 3);
    EXPECT_EQ(items, (QStringList{"-", "券商", "O'Neil", "银行"}));
    items.clear();
    EXPECT_EQ(LoadEnumerationDict(9, items), 0);
    EXPECT_TRUE(items.isEmpty());
}

TEST_P(ReferenceSqlTest, BookAccountsByKind)
{
    AddBook(1, "交易", 7001, "正常", "标的分类");
    AddBook(2, "复制", 7002, "正常", "标的分类");
    AddBook(3, "交易", 7003, "冻结", "");
    struct Case
    {
        int kind;
        // Kind 1 gives the "复制" book and kind 2 the "交易" ones; 5 answers like 2. The frozen 7003
        // is listed too, so status does not filter.
        QStringList expected;
    } cases[] = {{0, {"7001", "7002", "7003"}}, {1, {"7002"}}, {2, {"7001", "7003"}}, {5, {"7001", "7003"}}};
    for (const Case& c : cases) {
        QStringList accounts;
        EXPECT_EQ(LoadBookAccounts(accounts, c.kind), c.expected.size()) << c.kind;
        // The order of the accounts is not part of the check, so both sides are compared sorted.
        accounts.sort();
        EXPECT_EQ(accounts, c.expected) << c.kind;
    }
}

TEST_P(ReferenceSqlTest, BookGettersAnswerDashForAnUnknownBook)
{
    AddBook(1, "交易", 7001, "正常", "");
    AddBook(2, "复制", 7002, "冻结", "整体");
    BookRow book;
    EXPECT_TRUE(QueryBookByAccount(7001, book));
    EXPECT_EQ(book.BookID, 1);
    EXPECT_EQ(book.ModeExposure, "");  // the row's empty text, not the record's default
    EXPECT_EQ(GetBookType(7002), "复制");
    EXPECT_EQ(GetBookStatus(7002), "冻结");
    EXPECT_EQ(GetBookExposureMode(7002), "整体");
    BookRow untouched;
    // A marker that must survive: a look-up without a match returns false and leaves the caller's
    // record as it was.
    untouched.BookName = "untouched";
    EXPECT_FALSE(QueryBookByAccount(7999, untouched));
    EXPECT_EQ(untouched.BookName, "untouched");
    EXPECT_EQ(GetBookType(7999), "-");
    EXPECT_EQ(GetBookStatus(7999), "-");
    EXPECT_EQ(GetBookExposureMode(7999), "-");
}

TEST_P(ReferenceSqlTest, ProductOfABook)
{
    // The quote would end an SQL literal and %1 would be filled by a later QString::arg, so the
    // name comes back whole only if neither touches it.
    Run("insert into product_info values ('PR1', ?, '正在运作', '', '20210104', '7001')", {"O'Neil 1号%1"});
    EXPECT_EQ(GetProductNameByBook(7001), "O'Neil 1号%1");
    EXPECT_EQ(GetProductNameByBook(7002), "-");
}

TEST_P(ReferenceSqlTest, ClientLookUpsByNameAndAccount)
{
    int n = 0;
    for (const QString& text : TrickyTexts()) {
        // n ties each text to its client: the first gets C1 and 880001. The second loop counts
        // again in the same order to know whom to expect.
        ++n;
        AddClient(QString("C%1").arg(n), "CP" + text, "客户" + text, 880000 + n);
    }
    n = 0;
    for (const QString& text : TrickyTexts()) {
        ++n;
        ClientBasicInfoRow client;
        EXPECT_TRUE(QueryClientByName("客户" + text, client)) << text.toStdString();
        EXPECT_EQ(client.ClientID, QString("C%1").arg(n));
        EXPECT_EQ(GetClientAccountByName("客户" + text), 880000 + n);
        // The two text getters answer different columns: by name the CounterpartyID, by account
        // the ClientName.
        EXPECT_EQ(GetClientTextByName("客户" + text), "CP" + text);
        EXPECT_EQ(GetClientTextByAccount(880000 + n), "客户" + text);
    }
    EXPECT_EQ(GetClientAccountByName("nobody"), -1);
    EXPECT_EQ(GetClientTextByName("nobody"), "-");
    EXPECT_EQ(GetClientTextByAccount(1), "-");
}

TEST_P(ReferenceSqlTest, DashOrEmptyClientNameRunsNoStatement)
{
    // A client stored under "-" or "" must not be found: no statement runs.
    AddClient("C1", "CP1", "-", 880001);
    AddClient("C2", "CP2", "", 880002);
    ClientBasicInfoRow client;
    EXPECT_FALSE(QueryClientByName("-", client));
    EXPECT_FALSE(QueryClientByName("", client));
    EXPECT_EQ(GetClientAccountByName("-"), -1);
    EXPECT_EQ(GetClientTextByName(""), "-");
}

TEST_P(ReferenceSqlTest, MaxClientAccountIsZeroOnAnEmptyTable)
{
    // SQL's max over no rows is NULL, which has to come out as "0" and not as an empty text.
    EXPECT_EQ(GetMaxClientAccount(), "0");
    // The larger account goes in first, so the last row inserted is not the answer.
    Run("insert into client_basic_info (ClientID, ClientName, ClientAccount) values ('C1', 'a', 880003)");
    Run("insert into client_basic_info (ClientID, ClientName, ClientAccount) values ('C2', 'b', 880001)");
    EXPECT_EQ(GetMaxClientAccount(), "880003");
}

TEST_P(ReferenceSqlTest, ValueListsAppendDistinctValues)
{
    int n = 0;
    for (const QString who : {"张三", "李四", "张三"})
        Run("insert into inquiry (InquiryNO, Initiator) values (?, ?)", {QString("P%1").arg(++n), who});
    QStringList initiators{"kept"};
    // Three inquiries name two people. The 3 matches the list's final length with "kept" in it,
    // not the two values added.
    EXPECT_EQ(LoadInquiryInitiators(initiators), 3);
    initiators.sort();
    EXPECT_EQ(initiators, (QStringList{"kept", "张三", "李四"}));

    Run("insert into risk_free_rate values ('GC', 'wind', '20210104', '1D', 0.02)");
    Run("insert into risk_free_rate values ('GC', 'own', '20210104', '1M', 0.02)");
    Run("insert into risk_free_rate values ('SHIBOR', 'own', '20210104', '1M', 0.02)");
    Run("insert into dividend_rate values ('000905.SH', 'div', '20210104', '1Y', 0.01)");
    Run("insert into volatility_surface values ('510050.SH', '20210104', 'vol', '', '1M', 100, 0.2)");
    QStringList classes;
    LoadRiskFreeRateClasses(classes);
    classes.sort();
    EXPECT_EQ(classes, (QStringList{"GC", "SHIBOR"}));
    QStringList sources;
    // The sources come from three tables: "wind" and "own" from risk_free_rate, "div" from
    // dividend_rate, "vol" from volatility_surface. "own" is stored twice and listed once.
    LoadDataSources(sources);
    sources.sort();
    EXPECT_EQ(sources, (QStringList{"div", "own", "vol", "wind"}));
}

TEST_P(ReferenceSqlTest, ResponseUpdateMarksQuotedOrAwaitingAndKeepsTexts)
{
    for (const QString& text : TrickyTexts()) {
        Run("insert into response values (null, ?, ?, '', '待回应', '', '-', 0)", {"P" + text, "券商" + text});
        ResponseRow row;
        row.InquiryNO = "P" + text;
        row.CounterParty = "券商" + text;
        row.param = "{\"波动率\":\"" + text + "\"}";
        row.response = "5.2%" + text;
        row.responsetime = "20210104 10:00:00";
        // Eight digits on purpose of precision: cut to six significant digits this would read back
        // as 12345700.
        row.notional = 12345678.0;
        row.Update();
        QList<QVariantList> rows = Rows("select responsetype, param, response, notional, responsetime from response "
                                        "where InquiryNO = ? and CounterParty = ?",
                                        {row.InquiryNO, row.CounterParty});
        ASSERT_EQ(rows.size(), 1);
        // The test never sets a response type; Update derives it from the response text, and an
        // empty response turns it back to "待回应" below.
        EXPECT_EQ(rows[0][0].toString(), "已报价");
        EXPECT_EQ(rows[0][1].toString(), row.param);
        EXPECT_EQ(rows[0][2].toString(), row.response);
        EXPECT_EQ(rows[0][3].toDouble(), 12345678.0);
        EXPECT_EQ(rows[0][4].toString(), row.responsetime);

        row.response.clear();
        row.Update();
        rows = Rows("select responsetype, response from response where InquiryNO = ?", {row.InquiryNO});
        EXPECT_EQ(rows[0][0].toString(), "待回应");
        EXPECT_EQ(rows[0][1].toString(), "");
    }
    // Two updates per text leave one row per text, so Update changes the stored row and adds none.
    EXPECT_EQ(Value("select count(*) from response").toInt(), TrickyTexts().size());
}

VELK_SQL_BACKENDS(ReferenceSqlTest);
