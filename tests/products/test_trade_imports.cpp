/*
 * Drives the file imports of the simple OTC trade window from end to end: a case writes a GBK
 * file, scripts the answers to the boxes, calls the button's slot, then compares the boxes seen
 * and the rows stored. Two layouts are covered, one trade per line (snowball and vanilla) and one
 * parameter per line (columnar). The shared rule is that good trades are booked while duplicates,
 * malformed lines and refused trades are named in boxes at the end; only a No to the columnar
 * question drops the whole file. The fixture's import book, 9, applies to trades that give no book
 * of their own, and a login counts while its AccountManager lives.
 */
#include "tests/products/ProductTestSupport.h"

#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "products/PanelTradeOTC_Simple.h"
#include "products/ProductPanels.h"
#include "stores/AccountManager.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>

#include <memory>

namespace {

// Files of the desk's imports are GBK.
QByteArray Gbk(const char* utf8)
{
    return ToLocal8(QString::fromUtf8(utf8));
}

// Fixture that holds the window of panel 131 with import book 9 chosen. The window is fetched anew
// from the registry for each case and is not deleted here; TearDown resets the registry before the
// base fixture is torn down, so the pointer must not be used after that.
class TradeImports : public producttest::TradeDb
{
protected:
    void SetUp() override
    {
        producttest::TradeDb::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        RegisterProductPanels();
        window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(131));
        ASSERT_NE(window, nullptr);
        window->comboBox_importBook->setCurrentText(QStringLiteral("9"));
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        producttest::TradeDb::TearDown();
    }
    // Leaves out T1 and T2, which are in the database before any import, so an empty result means
    // that the import booked nothing. The columns of a row come back joined with "|".
    QStringList Booked(const QString& columns)
    {
        return db->Rows(QStringLiteral("select ") + columns +
                        QStringLiteral(" from transaction_info where TradeID <> 'T1' and TradeID <> 'T2'"));
    }

    QTemporaryDir dir;
    PanelTradeOTC_Simple* window = nullptr;
};

TEST_P(TradeImports, StructuredFileBooksNewTradesAndNamesTheRest)
{
    // Plain ASCII has the same bytes in GBK, so this part can be appended without going through
    // Gbk.
    const QByteArray observe = "20240202_20240304";
    QByteArray text;
    // The comment line is skipped but still counted. The lines are thus 2 S1, 3 S2, 4 S1 again, 5
    // S3 with abc as its notional, 6 S4 with a last field of 600 digits, 7 S6 and 8 S5, which is
    // why the format box names 5,6,7.
    text += "# a comment line\n";
    text += Gbk("客户甲,8,S1,买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,") + observe + '\n';
    text += Gbk("客户甲,,S2,卖,雪球,600000.SH,500000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,") + observe + '\n';
    text += Gbk("客户甲,8,S1,买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,") + observe + '\n';
    text += Gbk("客户甲,8,S3,买,雪球,600000.SH,abc,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,") + observe + '\n';
    text += Gbk("客户甲,8,S4,买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,") +
            QByteArray(600, '1') + '\n';
    // Over the format's line limit: refused, and the reading goes on after it.
    text += Gbk("客户甲,8,S6,买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,") +
            QByteArray(1100, '1') + '\n';
    text += Gbk("客户甲,-1,S5,买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,") + observe + '\n';
    const QString path = producttest::WriteFile(dir.path(), QStringLiteral("snowball.csv"), text);

    ScriptedDialogs dialogs;
    // Answers are used in the order given: the file choice, then OK for the duplicates box and OK
    // for the box of malformed lines.
    dialogs.Files({path}).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    window->on_pushButton_snowball_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("打开雪球文件"));
    EXPECT_EQ(dialogs.Seen()[0].filter, QStringLiteral("csv files (*.csv)"));
    EXPECT_EQ(dialogs.Seen()[1].title, QStringLiteral("错误"));
    // S1 is a duplicate of a line in the same file: its first line books, its second is refused
    // and named.
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("以下插入失败，成交编号重复:\nS1"));
    EXPECT_EQ(dialogs.Seen()[2].text, QStringLiteral("以下行格式错误，未导入:\n5,6,7"));

    // S2 has a blank book and S5 has -1; both fall back to the import's book 9, while S1 keeps its
    // own book 8. The client name of the file is stored as the id CP01.
    EXPECT_EQ(Booked(QStringLiteral("TradeID, BookID, CounterpartyID, OperationType, Direction")),
              (QStringList{QStringLiteral("S1|8|CP01|-|买"), QStringLiteral("S2|9|CP01|-|卖"),
                           QStringLiteral("S5|9|CP01|-|买")}));
    // The expected pairs stand in the code point order of the parameter names (名, 定, 敲, 期, 结), not
    // in the order of the query's list; a name added to the query needs its pair at the matching
    // place.
    EXPECT_EQ(db->Rows(QStringLiteral("select ParamName, ParamValue from option_structure_tier where TradeID='S1' "
                                      "and ParamName in ('结构', '名义本金', '期初价格', '敲出观察日', '定价编号')")),
              (QStringList{QStringLiteral("名义本金|1000000.00"), QStringLiteral("定价编号|S1"),
                           QStringLiteral("敲出观察日|20240202_20240304"), QStringLiteral("期初价格|10"),
                           QStringLiteral("结构|雪球")}));
    // The list shows the new trades.
    EXPECT_EQ(window->tableWidget_trade->rowCount(), 5);
}

// The levels keep every digit the file gives (six significant digits once
// made 10.123456 a strike of 10.1235).
TEST_P(TradeImports, VanillaFileKeepsItsVolatility)
{
    const QByteArray text = Gbk("客户甲,8,V1,买,欧式,看涨,600000.SH,1000000,10,10.123456,1,20240102,20240702,0.2512345\n");
    const QString path = producttest::WriteFile(dir.path(), QStringLiteral("vanilla.csv"), text);
    ScriptedDialogs dialogs;
    dialogs.Files({path});
    window->on_pushButton_vanilla_clicked();
    // Only the file chooser is seen: an import in which every trade is booked ends without a box.
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("打开香草期权csv文件"));
    EXPECT_EQ(db->Rows(QStringLiteral("select ParamName, ParamValue from option_structure_tier where TradeID='V1' "
                                      "and ParamName in ('结构', '波动率', '行权价', '方向', '行权方式')")),
              (QStringList{QStringLiteral("方向|看涨"), QStringLiteral("波动率|0.2512345"), QStringLiteral("结构|香草"),
                           QStringLiteral("行权价|10.123456"), QStringLiteral("行权方式|欧式")}));
    // The quantity agrees with the notional over the initial price: 1000000 / 10 = 100000.
    EXPECT_EQ(Booked(QStringLiteral("TradeID, BookID, UndrlygAssetQty")), QStringList{QStringLiteral("V1|8|100000")});
}

// An imported trade without a volatility reads the surface at the curves' term of its
// life, as 组合定价 and 105 read it: a one-year snowball (2024-01-02 .. 2025-01-02, 262
// open days, T = 1) reads the 1Y point, 20 %, not the 263 open days counted with both
// ends (20 % + 11/252 of the way to the 2Y point's 30 %: 20.4365 %).
TEST_P(TradeImports, AVolatilityIsReadAtTheCurvesTermOfTheTradesLife)
{
    // The surface points are stored under the desk's current day, not the trade's start date of
    // 20240102.
    const QString today = QString::number(GetToday());
    const struct
    {
        const char* tenor;
        double volatility;
    } points[] = {{"1Y", 0.2}, {"2Y", 0.3}};
    for (const auto& p : points)
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into volatility_surface (UndrlygSecuCode, Date, Source, Scenario, "
                                            "Duration, UndrlygPrice, Volatility) values ('600000.SH', '%1', "
                                            "'Brennic估值', '', '%2', 100, %3)")
                                 .arg(today, QString::fromLatin1(p.tenor), QString::number(p.volatility))));
    const QByteArray text = Gbk("客户甲,8,S7,买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,"
                                "20240202_20240304\n");
    const QString path = producttest::WriteFile(dir.path(), QStringLiteral("snowball.csv"), text);
    ScriptedDialogs dialogs;
    dialogs.Files({path});
    window->on_pushButton_snowball_clicked();
    // The 0.3 in the trade's line is not what is stored as 波动率; the expected 0.2 is the 1Y point
    // inserted above.
    EXPECT_EQ(db->Rows(QStringLiteral("select ParamValue from option_structure_tier where TradeID='S7' "
                                      "and ParamName = '波动率'")),
              QStringList{QStringLiteral("0.2")});
}

TEST_P(TradeImports, NoFileAndUnreadableFile)
{
    ScriptedDialogs dialogs;
    // An empty list stands for a chooser closed without a file. The import then raises one box and
    // returns without reading anything.
    dialogs.Files({}).Button(QMessageBox::Ok);
    window->on_pushButton_vanilla_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].title, QString());
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("未选择文件!"));

    dialogs.Files({dir.filePath(QStringLiteral("missing.csv"))}).Button(QMessageBox::Ok);
    window->on_pushButton_snowball_clicked();
    // Seen keeps growing over both clicks: chooser and box of the first make 2, those of the
    // second make 4, so the new box is at index 3.
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[3].title, QStringLiteral("错误："));
    EXPECT_EQ(dialogs.Seen()[3].text, QStringLiteral("加载文件失败，请检查文件格式"));
    EXPECT_TRUE(Booked(QStringLiteral("TradeID")).isEmpty());
}

// Each line is trade id, parameter name, value, and the lines of one id make up one trade. C2 is
// complete and gives 结构 twice, C1 has no underlying, price or dates, and T1 is already in the
// database. The last line has only two fields; no box in the cases below names it.
QByteArray ColumnarFile()
{
    return Gbk("C2,结构,香草\n"
               "C2,交易,买\n"
               "C2,标的物,600000.SH\n"
               "C2,名义本金,1000000\n"
               "C2,期初价格,10\n"
               "C2,起始日,20240102\n"
               "C2,到期日,20240702\n"
               "C2,权利金,5000\n"
               "C2,交易执行,客户甲\n"
               "C2,结构,雪球\n"
               "C1,结构,香草\n"
               "C1,交易,卖\n"
               "C1,名义本金,500000\n"
               "T1,结构,香草\n"
               "T1,交易,买\n"
               "T1,标的物,600000.SH\n"
               "T1,名义本金,1000000\n"
               "T1,权利金,1\n"
               "short,line\n");
}

TEST_P(TradeImports, ColumnarFileSkipsIncompleteTradesWhenTold)
{
    const QString path = producttest::WriteFile(dir.path(), QStringLiteral("columns.csv"), ColumnarFile());
    // The blanks around the number are deliberate input: C2 must still land in book 8.
    window->comboBox_importBook->setCurrentText(QStringLiteral(" 8 "));
    ScriptedDialogs dialogs;
    // Yes skips the incomplete C1 and carries on; OK closes the box that names T1.
    dialogs.Files({path}).Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    window->on_pushButton_column_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("打开场外期权文件"));
    // Only the start of the title is compared, since the list of missing parameters follows it. T1
    // lacks parameters as well but raises no such question; it is reported as a duplicate only.
    EXPECT_TRUE(dialogs.Seen()[1].title.startsWith(QStringLiteral("场外成交C1缺少参数："))) << dialogs.Seen()[1].title.toStdString();
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("请确认是否跳过该成交，继续录入？"));
    EXPECT_EQ(dialogs.Seen()[2].text, QStringLiteral("以下插入失败，成交编号重复:\nT1"));
    EXPECT_EQ(Booked(QStringLiteral("TradeID, BookID, CounterpartyID")), QStringList{QStringLiteral("C2|8|CP01")});
    // 香草 shows that the first 结构 line of C2 wins over the later 雪球. The pricing number is the
    // trade's own id, and sorts first because 定 comes before 结.
    EXPECT_EQ(db->Rows(QStringLiteral("select ParamValue from option_structure_tier where TradeID='C2' and "
                                      "ParamName in ('结构', '定价编号') order by ParamName")),
              (QStringList{QStringLiteral("C2"), QStringLiteral("香草")}));
    EXPECT_EQ(db->Rows(QStringLiteral("select InitialValue from option_structure where TradeID='C2'")),
              QStringList{QStringLiteral("5000")});
}

TEST_P(TradeImports, ColumnarFileStopsWhole)
{
    const QString path = producttest::WriteFile(dir.path(), QStringLiteral("columns.csv"), ColumnarFile());
    ScriptedDialogs dialogs;
    // No to the question about C1 ends the import at once: C2 is not booked although it is
    // complete and comes first in the file, and no duplicates box follows.
    dialogs.Files({path}).Button(QMessageBox::No);
    window->on_pushButton_column_clicked();
    EXPECT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_TRUE(Booked(QStringLiteral("TradeID")).isEmpty());
}

// Two users' books in one database: a file's trade into the other user's
// book (its own or the import's book) is not booked and the end of the import
// names the book; the user's own book books, and the list shows only it.
TEST_P(TradeImports, AnotherUsersBookIsRefusedWithTheBookNamed)
{
    for (const char* binding : {"('trader1', 8, 20240102)", "('trader2', 9, 20240102)"})
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into account_user values %1").arg(QLatin1String(binding))));
    // The window was built in SetUp, before this login, so the import has to look up the user when
    // it runs. The store must stay alive until the last import of the case.
    AccountManager store(QStringLiteral("trader1"), false);
    store.LoadUserAccountIds();
    const QString refusal = QStringLiteral("簿记账户%1不是当前用户trader1的账户，不能在其中簿记");

    const QByteArray terms = ",买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,20240202_20240304\n";
    QByteArray text;
    // Three routes to a book: S1 names trader1's book 8, S2 names none and falls to the import's
    // book 9, and S3 names 20002, which is not bound to trader1 and gets the same refusal as 9.
    for (const char* head : {"客户甲,8,S1", "客户甲,,S2", "客户甲,20002,S3"})
        text += Gbk(head) + terms;
    const QString path = producttest::WriteFile(dir.path(), QStringLiteral("snowball.csv"), text);
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Ok);
    window->on_pushButton_snowball_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].title, QStringLiteral("错误"));
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("以下成交未导入:\nS2：") + refusal.arg(9) + QStringLiteral("\nS3：") +
                                          refusal.arg(20002));
    EXPECT_EQ(Booked(QStringLiteral("TradeID, BookID")), QStringList{QStringLiteral("S1|8")});
    QStringList listed;
    for (int r = 0; r < window->tableWidget_trade->rowCount(); ++r)
        listed << window->tableWidget_trade->item(r, 6)->text();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("S1"), QStringLiteral("T1")}));

    // The columnar file under the import's book.
    const QString columns = producttest::WriteFile(dir.path(), QStringLiteral("columns.csv"), ColumnarFile());
    // The same script goes on, so the boxes take indices 2 to 5: the chooser, the question about
    // C1, the duplicate T1 and the refusal of C2, whose book is the import's 9.
    dialogs.Files({columns}).Button(QMessageBox::Yes).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    window->on_pushButton_column_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 6u);
    EXPECT_EQ(dialogs.Seen()[4].text, QStringLiteral("以下插入失败，成交编号重复:\nT1"));
    EXPECT_EQ(dialogs.Seen()[5].text, QStringLiteral("以下成交未导入:\nC2：") + refusal.arg(9));
    EXPECT_EQ(Booked(QStringLiteral("TradeID")), QStringList{QStringLiteral("S1")});
    // No scripted answer is left over, so both imports raised exactly the boxes planned for them.
    EXPECT_EQ(dialogs.Pending(), 0);
}

// A term past the desk calendar's last day (2029-12-31 here) has no count of
// open days: the import books the rest and names it with the reason, from
// either file; a trade whose booking fails is named too, not counted booked.
TEST_P(TradeImports, ATermPastTheCalendarIsNotBookedAndNamed)
{
    // Stops just before the end date, so the two trades differ in id and end date alone: 20250102
    // lies within the calendar and 20350102 lies after its last day.
    const QByteArray terms = ",买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,";
    QByteArray text;
    text += Gbk("客户甲,8,S1") + terms + "20250102,0.3,20240202_20240304\n";
    text += Gbk("客户甲,8,S2") + terms + "20350102,0.3,20240202_20240304\n";
    const QString path = producttest::WriteFile(dir.path(), QStringLiteral("snowball.csv"), text);
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Ok);
    window->on_pushButton_snowball_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text,
              QStringLiteral("以下成交未导入:\nS2：到期日20350102晚于交易日历的最后一日20291231，无法计算剩余交易日"));
    EXPECT_EQ(Booked(QStringLiteral("TradeID")), QStringList{QStringLiteral("S1")});
}

// A trade whose stored rows cannot be read may be booked already: it is
// named as not imported, not booked again as new.
TEST_P(TradeImports, ATradeWhoseRowsCannotBeReadIsNotBookedAgain)
{
    const QByteArray terms = ",买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,20240202_20240304\n";
    const QString path = producttest::WriteFile(dir.path(), QStringLiteral("snowball.csv"), Gbk("客户甲,8,S1") + terms);
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Ok);
    {
        // Makes reads whose SQL contains this fragment fail, for the length of this block only, so
        // the check of the booked trades runs with reads working again.
        TestDb::FailingReads failing({"from option_structure_tier where"});
        window->on_pushButton_snowball_clicked();
        // Proves that the import really issued a matching read; if its SQL changed, the fragment
        // would no longer hit and the case would test nothing.
        EXPECT_GE(failing.Failed(), 1);
    }
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("以下成交未导入:\nS1：读取失败，未导入"));
    EXPECT_EQ(Booked(QStringLiteral("TradeID")), QStringList());
}

// A number that is no book (trader1's trading account 10001, no row of the
// book table) is refused like another user's book, logged in or not: a trade
// there would reach no book list, risk window or hedge. Book 8 still books.
TEST_P(TradeImports, AnAccountThatIsNoBookIsRefused)
{
    // Both numbers are bound to trader1, so ownership cannot be the reason for the refusal: 10001
    // is turned down with the message that the book does not exist.
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into account_user values ('trader1', 8, 20240102)")));
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into account_user values ('trader1', 10001, 20240102)")));
    const QByteArray terms = ",买,雪球,600000.SH,1000000,10,103,80,0.2,0.2,0,0,0,20240102,20250102,0.3,20240202_20240304\n";
    for (const char* user : {"trader1", ""}) {
        // Freed at the end of each pass, so the second one runs without a login.
        std::unique_ptr<AccountManager> store;
        if (*user) {
            store = std::make_unique<AccountManager>(QLatin1String(user), false);
            store->LoadUserAccountIds();
        }
        // The ids differ between the passes because the first pass leaves A1 in the database;
        // reusing it would raise the duplicates box and change the count of boxes.
        const QString booked = QLatin1String(*user ? "A1" : "B1");
        const QString refused = QLatin1String(*user ? "A2" : "B2");
        const QByteArray text = Gbk("客户甲,8,") + booked.toLatin1() + terms + Gbk("客户甲,10001,") +
                                refused.toLatin1() + terms;
        const QString path = producttest::WriteFile(dir.path(), QStringLiteral("snowball.csv"), text);
        // A new script for each pass starts the list of seen boxes afresh, so both passes expect
        // two: the chooser and the refusal.
        ScriptedDialogs dialogs;
        dialogs.Files({path}).Button(QMessageBox::Ok);
        window->on_pushButton_snowball_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u) << user;
        EXPECT_EQ(dialogs.Seen()[1].text,
                  QStringLiteral("以下成交未导入:\n") + refused + QStringLiteral("：簿记账户10001不存在，不能在其中簿记"))
            << user;
    }
    // One trade per pass in book 8, and neither A2 nor B2.
    EXPECT_EQ(Booked(QStringLiteral("TradeID, BookID")),
              (QStringList{QStringLiteral("A1|8"), QStringLiteral("B1|8")}));
}

// TEST_P cases run only for a suite that is instantiated, so the fixture's name is passed on here,
// after all of its cases.
VELK_PRODUCT_BACKENDS(TradeImports);

} // namespace
