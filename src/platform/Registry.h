#pragma once
// The registry, with the contract of its 8-bit-character entry points: keys opened by handle under
// a predefined root, values read as a type and their bytes, results as system error codes.
//
// This platform has no registry of its own: the program's registry is an in-process store that
// starts empty, so every open fails with ERROR_FILE_NOT_FOUND. Whoever needs keys in it (the
// tests) fills it through the store functions at the end of this header. Each key carries the
// rights the account holds on it; an open that asks for a right the key does not grant fails
// with ERROR_ACCESS_DENIED.

#include <QByteArray>
#include <cstdint>

namespace platform
{

using HKEY = std::uint32_t; // a 32-bit key handle
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using REGSAM = DWORD;

// Predefined roots.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ =
    READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;              // 0x20019
inline constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY; // 0x20006
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Results.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;

// Opens `lpSubKey` (a path of names joined by backslashes, any case; null or "" opens `hKey`
// itself again) under the root or open key `hKey` with the rights `samDesired`; the new handle
// goes to `*phkResult`. `ulOptions` must be 0.
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   HKEY* phkResult);

// Reads the value `lpValueName` (null or "": the key's default value) of an open key. `*lpType`
// receives its type; `lpData` receives its bytes when `*lpcbData` (the buffer's size) holds them,
// and `*lpcbData` then becomes their number. When the buffer is too small the result is
// ERROR_MORE_DATA, `*lpcbData` is the size needed and the buffer is left alone. `lpReserved`
// must be null.
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                      unsigned char* lpData, DWORD* lpcbData);

// Closes a handle from RegOpenKeyExA; closing a predefined root succeeds and changes nothing.
LONG RegCloseKey(HKEY hKey);

// ---- The store behind these functions ------------------------------------------------------
namespace registry
{

// Creates the key `path` under `root` (and the keys above it) and sets the rights the account
// holds on it; an existing key keeps its values.
void addKey(HKEY root, const QByteArray& path, REGSAM rights = KEY_ALL_ACCESS);
// Stores a value as its type and bytes, creating the key with all rights if it does not exist.
void setValue(HKEY root, const QByteArray& path, const QByteArray& name, DWORD type,
              const QByteArray& data);
// Empties the store. Handles still open stay valid until closed, but name nothing.
void clear();
// Number of handles opened and not yet closed.
int openHandleCount();
// Number of keys in the store, the keys above stored keys included.
int keyCount();

} // namespace registry
} // namespace platform
