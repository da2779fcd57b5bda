/*
 * Covers the look-up functions and SecuInfoManager without a database, with securities and classes
 * added by hand. It pins the answers given when no manager is installed, the rule that the first
 * record of an id or type wins, and the fallback to another market's security with the same code.
 * A test that installs its local manager uninstalls it before returning.
 */
#include "StoreTestSupport.h"

#include "stores/SecuInfoManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using StoreTest::LogCapture;

namespace {
constexpr INSTRUMENT kShIndex1 = 120000000000000001LL;
constexpr INSTRUMENT kPufa = 180000000000600000LL;
constexpr INSTRUMENT kIf2106 = 310805210600000000LL;
} // namespace

TEST(SecuInfoManager, LookUpsWithoutManagerAnswerNotFound)
{
    // Set explicitly, so the answers do not depend on what an earlier test installed.
    InstallSecuInfoManager(nullptr);
    EXPECT_EQ(GetInstrumentId("600000"), 0);
    EXPECT_EQ(GetInstrumentIdOrNumber("1200000300"), 0);
    EXPECT_EQ(GetInstrumentIdByCode("600000.SH"), 0);
    EXPECT_STREQ(GetSecuCode(kPufa), "INV_SECU");
    EXPECT_STREQ(GetSecuCode2(kPufa), "INV_SECU");
    EXPECT_STREQ(GetSecuCodeText(kPufa), "INV_SECU");
    EXPECT_STREQ(GetSecuName(kPufa), "INV_NAME");
    EXPECT_STREQ(GetSecuNameOrInvalid(kPufa), "INV_SECU");
    EXPECT_STREQ(GetSecuNameByCode("600000"), "-");
    EXPECT_EQ(GetSecurityClass(kPufa), 255);
    EXPECT_FALSE(IsFutures(kIf2106));
    EXPECT_FALSE(IsDerivative(kIf2106));
    EXPECT_EQ(GetContractMultiplier(kIf2106), -1);
    EXPECT_EQ(GetPriceDecimals(kIf2106), -1);
    // With securities loaded the same id gives 1; without a manager it gives 0.
    EXPECT_DOUBLE_EQ(GetPriceTick(12345), 0.0);
}

namespace {
// Class is left as SecuInfo sets it, so these securities carry no class record of their own. The
// code must fit the field, since strcpy does not check its length.
SecuInfo Make(INSTRUMENT id, const char* code, uint8_t cls, uint8_t market)
{
    SecuInfo s;
    s.Id = id;
    std::strcpy(s.Code, code);
    s.SecurityClass = cls;
    s.Market = market;
    return s;
}
} // namespace

// Cases a database with its keys cannot hold.
TEST(SecuInfoManager, FirstSecurityOfAnIdWinsUnderEveryIndex)
{
    SecuInfoManager manager;
    EXPECT_TRUE(manager.AddSecuInfo(Make(kPufa, "600000", 8, 1)));
    // The refused record must leave no trace: its code 600001 is then looked up bare and with a
    // suffix, and neither may find the security.
    EXPECT_FALSE(manager.AddSecuInfo(Make(kPufa, "600001", 8, 1)));
    EXPECT_STREQ(manager.Find(kPufa)->Code, "600000");
    EXPECT_EQ(manager.FindByCode("600001", 8), nullptr);
    EXPECT_EQ(manager.FindByCode("600001.SH", 8), nullptr);
    std::vector<INSTRUMENT> ids;
    manager.CollectInstrumentIds(ids);
    EXPECT_EQ(ids.size(), 1u);
}

TEST(SecuInfoManager, ShIndexAloneAnswersForTheSzCode)
{
    SecuInfoManager manager;
    manager.AddSecuInfo(Make(kShIndex1, "000001", 2, 1));
    InstallSecuInfoManager(&manager);
    // No SZ security has this code, so the look-up falls back to the SH index instead of answering
    // 0.
    EXPECT_EQ(GetInstrumentIdByCode("000001.SZ"), kShIndex1);  // the last one with that code
    EXPECT_EQ(GetInstrumentId("000001"), kShIndex1);
    // The manager is local, so the global pointer must not outlive it.
    InstallSecuInfoManager(nullptr);
}

TEST(SecuInfoManager, ClassRecordsRefuseTypeNoneAndLaterDuplicates)
{
    SecuInfoManager manager;
    manager.LoadBuiltinClasses();
    LogCapture log;
    EXPECT_FALSE(manager.AddClass(SECU_TYPE_NONE, "XX", 1, 2, 1));
    EXPECT_TRUE(log.Contains("INVALID type: XX"));
    // This duplicate carries 4 decimals; the 2 found below show that it changed nothing.
    EXPECT_FALSE(manager.AddClass(SECU_TYPE_STOCK, "STOCK2", 1, 4, 1));
    const SecuClass* stock = manager.FindClass(SECU_TYPE_STOCK);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->Decimals, 2);
    EXPECT_DOUBLE_EQ(stock->PriceStep, 0.01);
    EXPECT_DOUBLE_EQ(manager.FindClass(SECU_TYPE_REPO)->PriceStep, 0.005);
    EXPECT_EQ(manager.FindClass(SECU_TYPE_REPO)->Decimals, 3);
    EXPECT_DOUBLE_EQ(manager.FindClass(SECU_TYPE_FUND)->PriceStep, 0.001);
    EXPECT_DOUBLE_EQ(manager.FindClass(SECU_TYPE_INDEX)->PriceStep, 0.0001);
}

