#pragma once

#include "app/records/RecordLayout.h"

#include <QMetaType>

#include <cstdint>

// Reply to login, registration and password changes (100 bytes on the wire);
// also built locally when a connection fails.
struct ZebOTCRspInfo
{
    // 4 logged in, 7 password must be changed, 8 no connection (local only),
    // 9 password set, 12 registered, 13 user exists; others are refusals.
    uint8_t ResultCode = 0;
    uint8_t Pad0[3] = {};
    int32_t UserKind = 0;
    // GBK text, NUL-terminated.
    char Message[81] = {};
    uint8_t Pad1[3] = {};
    // The user's default account.
    int32_t Account = 0;
    // Request kind echoed by the server.
    int32_t RequestKind = 0;
};

static_assert(sizeof(ZebOTCRspInfo) == 100, "ZebOTCRspInfo is 100 bytes");
VELK_CHECK_FIELD(ZebOTCRspInfo, ResultCode, 0);
VELK_CHECK_FIELD(ZebOTCRspInfo, UserKind, 4);
VELK_CHECK_FIELD(ZebOTCRspInfo, Message, 8);
VELK_CHECK_FIELD(ZebOTCRspInfo, Account, 92);
VELK_CHECK_FIELD(ZebOTCRspInfo, RequestKind, 96);

// A registration whose local records' commit reply was lost: they may or may
// not be stored. The local creation returns kRegistrationUnknown and puts
// kRegistrationUnknownCode into the reply's ResultCode (one past the step
// codes 16 to 21).
constexpr int kRegistrationUnknown = -8;
constexpr uint8_t kRegistrationUnknownCode = 22;

Q_DECLARE_METATYPE(ZebOTCRspInfo)
