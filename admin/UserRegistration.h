#pragma once

#include "app/records/AccountTables.h"
#include "app/records/ZebOTCRspInfo.h"

#include <cstdint>

// Local creation of a newly registered user's accounts: in one transaction a
// trade account, the user's binding, a book, two fund divisions under the
// fixed physical account 8888 and the stock and futures fund rows of
// 10,000,000 each; after the commit the two funds go into the account store.
//
// `resultCode` receives 12 on success, else 16 to 21 for the step that failed
// (the rows before it are rolled back; a failed commit gives 21). Returns 1,
// or -2 to -7. A commit whose reply was lost gives kRegistrationUnknownCode
// and kRegistrationUnknown: the rows may or may not be stored, and the funds
// do not go into the account store.
int RegisterUserLocally(const char* user, uint8_t* resultCode, int32_t account, int32_t fundDate);

// The login's restore of a user's default account: the same rows, but each
// one already there is kept and its insert skipped, so a restore over a
// partly present account (or a second restore) completes instead of failing
// on a taken key. Same codes and result.
int RestoreUserLocally(const char* user, uint8_t* resultCode, int32_t account, int32_t fundDate);

// The reply record's result text in its message field (GBK, at most 80 bytes
// and a terminating zero): "注册成功", "用户已存在", "注册结果未知，请核对后再试"
// (kRegistrationUnknownCode), or "注册失败:%d，请与我们联系".
void RegisterReplyText(ZebOTCRspInfo& reply);

// One link row through the manager; "NO database loaded." and false without one.
bool InsertAccountChildFundRow(const AccountChildFundRow& row);

// The physical account under which every registered user's divisions hang.
constexpr int32_t kRegisteredParentAccount = 8888;
