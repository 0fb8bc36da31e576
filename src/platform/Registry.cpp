/*
 * Keeps an in-memory registry behind one mutex: keys stored by upper-case full path, and open
 * handles that each map to a path and the rights granted at open. RegOpenKeyExA resolves a root or
 * handle, joins the subkey, checks that the key exists and has the rights asked for, then hands
 * out a new handle. RegQueryValueExA reads a value through a handle that was granted query rights,
 * and RegCloseKey forgets a handle. The registry functions fill the store, creating parent keys on
 * the way, empty its keys and count keys and handles.
 */
#include "platform/Registry.h"

#include <QList>
#include <cstring>
#include <map>
#include <mutex>

namespace platform
{
namespace
{

struct Value {
    DWORD type = REG_NONE;
    QByteArray data;
};

struct Key {
    REGSAM rights = KEY_ALL_ACCESS;
    std::map<QByteArray, Value> values; // by upper-case name
};

struct OpenKey {
    QByteArray path; // full path, root first, upper case
    REGSAM granted = 0;
};

// Each open takes nextHandle and then raises it by four, so handles start at 0x100.
struct Store {
    std::mutex mutex;
    std::map<QByteArray, Key> keys; // by full path
    std::map<HKEY, OpenKey> handles;
    HKEY nextHandle = 0x100;
};

Store& store()
{
    static Store s;
    return s;
}

bool isRoot(HKEY key)
{
    switch (key) {
    case HKEY_CLASSES_ROOT:
    case HKEY_CURRENT_USER:
    case HKEY_LOCAL_MACHINE:
    case HKEY_USERS:
    case HKEY_CURRENT_CONFIG:
        return true;
    default:
        return false;
    }
}

// A root's path is its handle value in hexadecimal, with no backslash; rightsOf relies on that to
// tell a root from a subkey.
QByteArray rootPath(HKEY root)
{
    return QByteArray::number(root, 16);
}

// Names compare without regard to (ASCII) case; empty parts between backslashes are skipped.
QByteArray joinPath(const QByteArray& base, const QByteArray& subKey)
{
    // For example, base R and subkey "Software\\Foo\\" give R\SOFTWARE\FOO; the base itself is not
    // upper-cased.
    QByteArray path = base;
    for (const QByteArray& part : subKey.split('\\')) {
        if (part.isEmpty())
            continue;
        path += '\\';
        path += part.toUpper();
    }
    return path;
}

// The key a handle names (a root or an open handle), or false. Caller holds the mutex.
bool resolve(Store& s, HKEY handle, QByteArray* path, REGSAM* granted)
{
    // Roots need no table entry and resolve with every right.
    if (isRoot(handle)) {
        *path = rootPath(handle);
        *granted = KEY_ALL_ACCESS;
        return true;
    }
    const auto it = s.handles.find(handle);
    if (it == s.handles.end())
        return false;
    *path = it->second.path;
    *granted = it->second.granted;
    return true;
}

Key* findKey(Store& s, const QByteArray& path)
{
    const auto it = s.keys.find(path);
    return it == s.keys.end() ? nullptr : &it->second;
}

// A root always exists, with every right, unless the store says otherwise.
REGSAM rightsOf(Store& s, const QByteArray& path, bool* exists)
{
    if (const Key* key = findKey(s, path)) {
        *exists = true;
        return key->rights;
    }
    *exists = !path.contains('\\');
    return KEY_ALL_ACCESS;
}

// The key `path` under `root`, created with the keys above it if need be. Caller holds the mutex.
Key& ensureKey(Store& s, HKEY root, const QByteArray& path)
{
    QByteArray full = rootPath(root);
    for (const QByteArray& part : path.split('\\')) {
        if (part.isEmpty())
            continue;
        full = joinPath(full, part);
        // try_emplace leaves existing ancestors with their rights and values; new ones get
        // KEY_ALL_ACCESS.
        s.keys.try_emplace(full);
    }
    // With no non-empty parts, this makes or returns an entry for the root itself, whose rights
    // rightsOf then uses.
    return s.keys[full];
}

} // namespace

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   HKEY* phkResult)
{
    if (!phkResult || ulOptions != 0)
        return ERROR_INVALID_PARAMETER;
    *phkResult = 0;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    QByteArray base;
    REGSAM baseRights = 0;
    if (!resolve(s, hKey, &base, &baseRights))
        return ERROR_INVALID_HANDLE;
    const QByteArray path = joinPath(base, lpSubKey ? QByteArray(lpSubKey) : QByteArray());
    bool exists = false;
    const REGSAM rights = rightsOf(s, path, &exists);
    if (!exists)
        return ERROR_FILE_NOT_FOUND;
    // The WOW64 view bits are dropped both from the check and from the rights the handle records.
    const REGSAM wanted = samDesired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    // Any requested right the key lacks refuses the whole open.
    if ((wanted & ~rights) != 0)
        return ERROR_ACCESS_DENIED;
    const HKEY handle = s.nextHandle;
    s.nextHandle += 4;
    s.handles[handle] = OpenKey{path, wanted};
    *phkResult = handle;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                      unsigned char* lpData, DWORD* lpcbData)
{
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    QByteArray path;
    REGSAM granted = 0;
    if (!resolve(s, hKey, &path, &granted))
        return ERROR_INVALID_HANDLE;
    // Only the rights granted at open count here, not the key's current rights.
    if (!(granted & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const Key* key = findKey(s, path);
    // A handle still resolves after its key has been cleared, and then reports not found.
    if (!key)
        return ERROR_FILE_NOT_FOUND;
    // A null name looks up the empty name; names match case-insensitively.
    const auto it = key->values.find(QByteArray(lpValueName ? lpValueName : "").toUpper());
    if (it == key->values.end())
        return ERROR_FILE_NOT_FOUND;
    const Value& value = it->second;
    const auto size = static_cast<DWORD>(value.data.size());
    if (lpType)
        *lpType = value.type;
    // Without a size pointer, only the type is reported.
    if (!lpcbData)
        return ERROR_SUCCESS;
    // A buffer too small gets nothing copied, only the needed size; a null buffer with a size
    // pointer is a size query.
    if (lpData && size > *lpcbData) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData && size > 0)
        std::memcpy(lpData, value.data.constData(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    if (isRoot(hKey))
        return ERROR_SUCCESS;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // Closing a handle that is unknown or already closed reports an invalid handle.
    return s.handles.erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace registry
{

void addKey(HKEY root, const QByteArray& path, REGSAM rights)
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // Replaces the rights of an existing key and keeps its values.
    ensureKey(s, root, path).rights = rights;
}

void setValue(HKEY root, const QByteArray& path, const QByteArray& name, DWORD type,
              const QByteArray& data)
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // A value of the same name in any case is replaced.
    ensureKey(s, root, path).values[name.toUpper()] = Value{type, data};
}

void clear()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.keys.clear();
}

int keyCount()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.keys.size());
}

int openHandleCount()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.handles.size());
}

} // namespace registry
} // namespace platform
