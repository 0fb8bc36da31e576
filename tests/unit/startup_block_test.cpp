// The player control's stored start-up block: the window definition's block decodes to its 23
// values and extent; damaged blocks are refused with an error.

#include "media/StartupBlock.h"
#include "player/Form1.h"
#include "toolkit/Error.h"

#include <QtEndian>
#include <cctype>
#include <gtest/gtest.h>

namespace
{

TEST(StartupBlock, TheStoredBlockDecodesToItsValues)
{
    // The block kept with the main window's player control; its 164 bytes are what every damage
    // row below edits.
    const QByteArray block = Form1::playerStartupBlock();
    ASSERT_EQ(block.size(), 164);
    const media::StartupSettings s = media::decodeStartupBlock(block);

    EXPECT_EQ(s.URL, QString());
    EXPECT_EQ(s.rate, 1.0);
    EXPECT_EQ(s.balance, 0);
    EXPECT_EQ(s.currentPosition, 0.0);
    EXPECT_EQ(s.defaultFrame, QString());
    EXPECT_EQ(s.playCount, 1);
    EXPECT_TRUE(s.autoStart);
    EXPECT_EQ(s.currentMarker, 0);
    EXPECT_TRUE(s.invokeURLs);
    EXPECT_EQ(s.baseURL, QString());
    EXPECT_EQ(s.volume, 50);
    EXPECT_FALSE(s.mute);
    EXPECT_EQ(s.uiMode, QStringLiteral("full"));
    EXPECT_FALSE(s.stretchToFit);
    EXPECT_FALSE(s.windowlessVideo);
    EXPECT_TRUE(s.enabled);
    EXPECT_FALSE(s.enableContextMenu);
    EXPECT_FALSE(s.fullScreen);
    EXPECT_EQ(s.SAMIStyle, QString());
    EXPECT_EQ(s.SAMILang, QString());
    EXPECT_EQ(s.SAMIFilename, QString());
    EXPECT_EQ(s.captioningID, QString());
    EXPECT_FALSE(s.enableErrorDialogs);
    EXPECT_EQ(s.extentX, 9763);
    EXPECT_EQ(s.extentY, 9763);
}

// The stored block with one change.
struct Damage {
    const char* what;
    // Takes the good block by value and returns the changed copy.
    QByteArray (*apply)(QByteArray);
};

// Writes v as two little-endian bytes at offset at, so the change lands the same way whatever the
// host's byte order.
QByteArray setWord16(QByteArray b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
    return b;
}

// The offsets mean what each row's name says: the version word at 0, the first value's tag at 4,
// the rate's tag at 12 and a 32-bit text count at 6. The truncations cut into each part in turn,
// and a single byte past the extent is refused just as a missing one is.
const Damage kDamaged[] = {
    {"empty", [](QByteArray) { return QByteArray(); }},
    {"ends in the version word", [](QByteArray b) { return b.left(3); }},
    {"ends in the middle of the values", [](QByteArray b) { return b.left(80); }},
    {"ends in the extent", [](QByteArray b) { return b.left(b.size() - 2); }},
    {"unknown version", [](QByteArray b) { return setWord16(b, 0, 0x0200); }},
    {"first value tagged as an integer", [](QByteArray b) { return setWord16(b, 4, 3); }},
    {"rate tagged as text", [](QByteArray b) { return setWord16(b, 12, 8); }},
    {"bytes after the extent", [](QByteArray b) { return b + QByteArray(1, '\0'); }},
    {"text count beyond the block",
     [](QByteArray b) {
         // Taken as a length, 0x7fffffff runs far past the 164 bytes; the decoder has to notice
         // this and raise an error instead of reading that far.
         qToLittleEndian<quint32>(0x7fffffff, b.data() + 6);
         return b;
     }},
};

class DamagedStartupBlock : public ::testing::TestWithParam<Damage>
{
};

TEST_P(DamagedStartupBlock, IsRefusedWithAnError)
{
    const QByteArray block = GetParam().apply(Form1::playerStartupBlock());
    // Only tk::Error passes: another exception type, or none, fails the row.
    EXPECT_THROW(media::decodeStartupBlock(block), tk::Error);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStartupBlock, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of the description becomes an underscore; "unknown
                             // version" gives unknown_version.
                             std::string n;
                             for (const char* c = info.param.what; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

} // namespace
