#pragma once

#include "app/records/RecordLayout.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Fixed records of the desk-server protocol that only this link sends.
// Text fields are 8-bit, NUL-terminated and zero-padded; spare bytes are zero.

// Payload of 0/4 (login, and the change-password form of the same record).
struct LoginRequest
{
    char UserName[16] = {};
    // Lower-case hex MD5 of the UTF-8 password.
    char PasswordMd5[33] = {};
    // Dotted IPv4 of the chosen adapter ("change" in the change-password form).
    char IpAddress[16] = {};
    // "%02X-%02X-%02X-%02X-%02X-%02X".
    char MacAddress[18] = {};
    char DiskSerial[64] = {};
    // Processor id (the current password's MD5 in the change-password form).
    char CpuId[64] = {};
};

static_assert(sizeof(LoginRequest) == 211, "LoginRequest is 211 bytes");
VELK_CHECK_FIELD(LoginRequest, UserName, 0);
VELK_CHECK_FIELD(LoginRequest, PasswordMd5, 16);
VELK_CHECK_FIELD(LoginRequest, IpAddress, 49);
VELK_CHECK_FIELD(LoginRequest, MacAddress, 65);
VELK_CHECK_FIELD(LoginRequest, DiskSerial, 83);
VELK_CHECK_FIELD(LoginRequest, CpuId, 147);

// Payload of 0/2.
struct RegisterRequest
{
    // 0 register and log in, 1 register only, 2 set a new password.
    int32_t Kind = 0;
    char Phone[16] = {};
    char SmsCode[16] = {};
    char PasswordMd5[33] = {};
    uint8_t Pad[3] = {};
};

static_assert(sizeof(RegisterRequest) == 72, "RegisterRequest is 72 bytes");
VELK_CHECK_FIELD(RegisterRequest, Kind, 0);
VELK_CHECK_FIELD(RegisterRequest, Phone, 4);
VELK_CHECK_FIELD(RegisterRequest, SmsCode, 20);
VELK_CHECK_FIELD(RegisterRequest, PasswordMd5, 36);

// Payload of 3/1, the first message on every link.
struct ConnectionGreeting
{
    uint8_t Flag = 1;
    uint8_t Pad[3] = {};
    int32_t Value = -1;
};

static_assert(sizeof(ConnectionGreeting) == 8, "ConnectionGreeting is 8 bytes");
VELK_CHECK_FIELD(ConnectionGreeting, Value, 4);

// Payload of 9/0 and 9/1.
struct CounterQuery
{
    int32_t Account = 0;
    uint8_t Kind = 0;
    uint8_t Spare[3] = {};
};

static_assert(sizeof(CounterQuery) == 8, "CounterQuery is 8 bytes");
VELK_CHECK_FIELD(CounterQuery, Kind, 4);

// Payload of 101/10 on the verification-code link.
struct VerificationCodeRequest
{
    char Phone[20] = {};
};

static_assert(sizeof(VerificationCodeRequest) == 20, "VerificationCodeRequest is 20 bytes");

// Copies bytes into a fixed text field: cut to the width minus one, the rest
// zero. The cut may split a multi-byte character, as the server expects a byte
// count.
void SetRecordText(char* field, size_t size, const QByteArray& bytes);
template <size_t N>
void SetRecordText(char (&field)[N], const QByteArray& bytes)
{
    SetRecordText(field, N, bytes);
}

// The bytes of a fixed text field up to its first NUL, never past the field.
QByteArray RecordText(const char* field, size_t size);
template <size_t N>
QByteArray RecordText(const char (&field)[N])
{
    return RecordText(field, N);
}

// The workstation's own id (32 hex digits, made once and kept by the
// workstation) rides in the processor field of a login, after the processor
// id's NUL: the record stays 211 bytes and every field reads as before up to
// its NUL. The counter keys the fills it books by it, never by the adapter a
// login came through. False, the request unchanged, for an id of another
// form or a field with no room left.
bool SetLoginWorkstationId(LoginRequest& request, const QByteArray& id);
// The id a login carries; empty when it carries none (an earlier workstation).
QByteArray LoginWorkstationId(const LoginRequest& request);
