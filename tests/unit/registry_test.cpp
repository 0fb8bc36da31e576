// The registry layer's contract (open with rights, query with a sized buffer, handles), and the
// About window's registry value reader on top of it.

#include "about/frmAbout.h"
#include "platform/Registry.h"
#include "player/Form1.h"
#include "support/FakeEngine.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace platform;

namespace
{

// The key path most cases use. Its names are matched without regard to case, so
// "software\VORENDAL\test" below opens the same key, and adding it creates all three levels of the
// path.
const QByteArray kKey = R"(SOFTWARE\Vorendal\Test)";

// Empties the shared fake store before and after each case, so keys, values and rights set by one
// test never reach another; the GetKeyValue cases inherit this.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { registry::clear(); }
    void TearDown() override { registry::clear(); }
};

// The registry as the program finds it: nothing is in it when the process starts, and loading the
// two windows puts nothing there. Run in a process of its own, so that no other test has filled
// the store before, and nothing empties it first.
TEST(ProgramsRegistry, TheProgramsRegistryStartsEmpty)
{
    // The threadsafe style runs the test binary afresh for the child instead of forking, so the
    // child sees the store as a new process finds it, not whatever earlier tests in this process
    // left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each failed check in the child sets its own bit of the exit code: 1 if keys exist before
    // loading, 2 if they exist after loading the windows, 4 if the open does not fail with
    // ERROR_FILE_NOT_FOUND and zero the handle, 8 if a handle is left open. Exit code 6, say,
    // means checks 2 and 4 failed. The handle starts nonzero so the open must write the zero
    // itself, and _Exit skips exit handlers, so output is flushed by hand first.
    EXPECT_EXIT(
        {
            int faults = 0;
            if (registry::keyCount() != 0)
                faults |= 1;
            Form1 form(testing_support::fakeEngineFactory(
                std::make_shared<testing_support::FakeEngineLog>()));
            form.Load();
            frmAbout about;
            about.Load();
            if (registry::keyCount() != 0)
                faults |= 2;
            HKEY key = 0xdead;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Shared Tools\MSINFO)", 0,
                              KEY_READ, &key) != ERROR_FILE_NOT_FOUND ||
                key != 0)
                faults |= 4;
            if (registry::openHandleCount() != 0)
                faults |= 8;
            std::fflush(nullptr);
            std::_Exit(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryTest, TheStoreCountsEveryKeyItHolds)
{
    EXPECT_EQ(registry::keyCount(), 0);
    registry::addKey(HKEY_LOCAL_MACHINE, kKey); // SOFTWARE, SOFTWARE\Vorendal and the key
    EXPECT_EQ(registry::keyCount(), 3);
    // A value under a key that does not exist yet creates that key. The single-level "Other" under
    // another root adds one key, taking the count from 3 to 4, so keys are counted across roots.
    registry::setValue(HKEY_CURRENT_USER, "Other", "v", REG_SZ, QByteArray("x\0", 2));
    EXPECT_EQ(registry::keyCount(), 4);
    registry::clear();
    EXPECT_EQ(registry::keyCount(), 0);
}

TEST_F(RegistryTest, OpenGrantsOnlyTheRightsTheKeyGives)
{
    // The third argument caps what any open of this key may be granted, here KEY_READ.
    registry::addKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    HKEY key = 0;
    // All key rights (what a reader asking for write rights requests) are refused...
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.constData(), 0, 0x2003F, &key),
              ERROR_ACCESS_DENIED);
    // A refused open counts no handle, so a caller has nothing to close after a failure.
    EXPECT_EQ(registry::openHandleCount(), 0);
    // ...read rights are granted, names in any case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, R"(software\VORENDAL\test)", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(registry::openHandleCount(), 1);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The second close of the same handle is refused and the count stays at 0, so the handle is
    // forgotten at the first close.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry::openHandleCount(), 0);

    // A handle opened without the query right cannot read values.
    registry::setValue(HKEY_CURRENT_USER, kKey, "v", REG_SZ, "x");
    // KEY_NOTIFY opens the key but carries no query right, so the query below fails on rights, not
    // on a missing value.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey.constData(), 0, KEY_NOTIFY, &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueryReportsTypeBytesAndSizeAndRefusesASmallBuffer)
{
    registry::setValue(HKEY_LOCAL_MACHINE, kKey, "Value", REG_BINARY, QByteArray("\1\2\3\4\5", 5));
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.constData(), 0, KEY_READ, &key),
              ERROR_SUCCESS);

    // Filled with 9s so the checks can tell which bytes the query wrote.
    unsigned char buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    DWORD type = 0;
    // Four is one byte short of the 5-byte value, so the query answers ERROR_MORE_DATA, sets size
    // to the 5 bytes needed and leaves the buffer untouched.
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "value", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[0], 9); // left alone

    // With room for 8, only 5 bytes are written and size reports 5. The sixth byte keeps its 9,
    // written as the octal escape \11 in the expected text.
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExA(key, "VALUE", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 6), QByteArray("\1\2\3\4\5\11", 6));

    // A missing value and an unknown handle give different errors, and neither is ERROR_MORE_DATA
    // even though size still holds 5 from the call before.
    EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(0x1234, "Value", nullptr, &type, buffer, &size),
              ERROR_INVALID_HANDLE);
    RegCloseKey(key);
}

// ---- GetKeyValue ------------------------------------------------------------------------------

QByteArray dword(quint32 v)
{
    // Lays v out least significant byte first, so dword(0x00010203) gives the bytes 03 02 01 00.
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                           char((v >> 24) & 0xff)};
    return QByteArray(bytes, 4); // little-endian, as stored
}

// One row of the conversion table. before is what the caller's text holds on entry, so a row can
// show whether a type clears that text, replaces it or keeps it.
struct ValueCase {
    const char* what;
    DWORD type;
    QByteArray data;
    QString before; // KeyVal on entry
    bool result;
    QString after;
};

class GetKeyValueTest : public RegistryTest
{
protected:
    // Passes copies of the root and the two names, so nothing the call does to them reaches the
    // test's arguments; only value is the caller's own.
    bool read(HKEY root, const QString& keyName, const QString& valueName, QString& value)
    {
        HKEY r = root;
        QString k = keyName;
        QString v = valueName;
        return about.GetKeyValue(r, k, v, value);
    }
    frmAbout about; // never loaded: the operation needs no window
};

TEST_F(GetKeyValueTest, TurnsEachStoredValueIntoText)
{
    // 1023 characters plus the terminating zero make 1024 bytes, which GetKeyValue accepts. One
    // more byte makes it return false and empty the text.
    const QByteArray longText(1023, 'x');
    // REG_DWORD text is hex written from the top byte down, with the top byte left out when it is
    // zero: 1 gives &h000001, while 0x12345678 keeps all eight digits. REG_EXPAND_SZ and
    // REG_MULTI_SZ return true and leave the text as it was, and zero-length data returns true
    // with an empty text.
    const ValueCase cases[] = {
        {"REG_SZ with its terminating zero", REG_SZ, QByteArray("C:\\Tools\0", 9), "old", true,
         "C:\\Tools"},
        {"REG_SZ without terminating zero", REG_SZ, "C:\\Tools", "", true, "C:\\Tools"},
        {"REG_SZ ending in two zeros keeps one", REG_SZ, QByteArray("ab\0\0", 4), "", true,
         QString::fromUtf16(u"ab\0", 3)},
        {"REG_SZ of exactly 1024 bytes", REG_SZ, longText + '\0', "", true,
         QString::fromLatin1(longText)},
        {"REG_SZ of 1025 bytes does not fit", REG_SZ, longText + "y" + '\0', "old", false, ""},
        {"REG_SZ in the ANSI code page", REG_SZ, QByteArray("caf\xe9\x80\0", 6), "", true,
         QString::fromUtf16(u"caf\u00e9\u20ac")},
        {"REG_DWORD 1 loses its zero top byte", REG_DWORD, dword(1), "junk", true, "&h000001"},
        {"REG_DWORD 0x00010203", REG_DWORD, dword(0x00010203), "", true, "&h010203"},
        {"REG_DWORD 0x12345678", REG_DWORD, dword(0x12345678), "", true, "&h12345678"},
        {"REG_EXPAND_SZ keeps KeyVal", REG_EXPAND_SZ, QByteArray("%X%\0", 4), "", true, ""},
        {"REG_MULTI_SZ keeps KeyVal", REG_MULTI_SZ, QByteArray("a\0b\0\0", 5), "kept", true,
         "kept"},
        {"REG_SZ without data", REG_SZ, QByteArray(), "old", true, ""},
        {"REG_DWORD without data", REG_DWORD, QByteArray(), "old", true, ""},
    };
    // Each pass overwrites the same value name, so every row reads only its own data, and each
    // pass also checks that the key was closed.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        registry::setValue(HKEY_LOCAL_MACHINE, kKey, "Value", c.type, c.data);
        QString value = c.before;
        EXPECT_EQ(read(HKEY_LOCAL_MACHINE, QString::fromLatin1(kKey), "Value", value), c.result);
        EXPECT_EQ(value, c.after);
        // The separate size check makes the exact length part of the expectation, as in the "ab\0"
        // row, where one NUL stays in the text.
        EXPECT_EQ(value.size(), c.after.size());
        EXPECT_EQ(registry::openHandleCount(), 0) << "the key is closed";
    }
}

TEST_F(GetKeyValueTest, ARegistryFailureGivesFalseAndAnEmptyText)
{
    registry::setValue(HKEY_LOCAL_MACHINE, kKey, "Present", REG_SZ, "here");
    // The first and third rows fail at the open and the others at the query; each must return
    // false, clear "old" and leave no handle open.
    struct Case {
        const char* what;
        HKEY root;
        QString key;
        QString value;
    } const cases[] = {
        {"missing key", HKEY_LOCAL_MACHINE, R"(SOFTWARE\Nowhere)", "Present"},
        {"missing value", HKEY_LOCAL_MACHINE, QString::fromLatin1(kKey), "Absent"},
        {"root that is no key", 0x1234, QString::fromLatin1(kKey), "Present"},
        {"key under another root", HKEY_CURRENT_USER, QString::fromLatin1(kKey), "Present"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString value = "old";
        EXPECT_FALSE(read(c.root, c.key, c.value, value));
        EXPECT_EQ(value, "");
        EXPECT_EQ(registry::openHandleCount(), 0) << "no key is left open";
    }
}

TEST_F(GetKeyValueTest, AKeyTheAccountMayReadButNotWriteIsRead)
{
    registry::setValue(HKEY_LOCAL_MACHINE, kKey, "PATH", REG_SZ, QByteArray("/opt/tool\0", 10));
    // addKey on the existing key narrows its rights to KEY_READ and keeps the PATH value just set.
    // The read still succeeds, so GetKeyValue opens with no more than read rights.
    registry::addKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    QString value;
    EXPECT_TRUE(read(HKEY_LOCAL_MACHINE, QString::fromLatin1(kKey), "PATH", value));
    EXPECT_EQ(value, "/opt/tool");
    EXPECT_EQ(registry::openHandleCount(), 0);
}

} // namespace
