// Reading playlist files into the flat list of entries the engine plays (the engine's own tests
// play such lists through libmpv; here the reading alone, case by case).

#include "media/mpv/Playlist.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using media::mpv::expandMedium;
using media::mpv::MediaEntry;
using media::mpv::PlaylistLimits;
using testing_support::writeBytes;

namespace
{

class PlaylistTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = QFile::encodeName(dir_.path()) + '/';
    }

    // Writes `text` to `name` and reads it back as a medium.
    std::vector<MediaEntry> read(const QByteArray& name, const QByteArray& text,
                                 const PlaylistLimits& limits = {})
    {
        EXPECT_TRUE(writeBytes(QFile::decodeName(root_ + name), text));
        return expandMedium(root_ + name, isPlaylist_, limits);
    }

    // The entries as "path" or "path (refusal)", the temporary folder written as "~/".
    QByteArrayList shown(const std::vector<MediaEntry>& entries) const
    {
        QByteArrayList out;
        for (const MediaEntry& e : entries) {
            QByteArray text = e.path;
            if (text.startsWith(root_))
                text = "~/" + text.mid(root_.size());
            if (!e.refusal.isEmpty())
                text += " (" + e.refusal.toUtf8() + ")";
            if (e.stream)
                text += " [stream]";
            out << text;
        }
        return out;
    }

    QTemporaryDir dir_;
    QByteArray root_;
    bool isPlaylist_ = false;
};

TEST_F(PlaylistTest, EntriesOfM3uAndPlsFiles)
{
    const struct {
        const char* name;
        QByteArray text;
        QByteArrayList expected;
    } cases[] = {
        // Comments and tags, blank lines, CR LF line ends, a byte-order mark, surrounding blanks.
        {"a.m3u",
         "\xef\xbb\xbf#EXTM3U\r\n#EXTINF:3,A tone\r\n  one.wav  \r\n\r\n/abs/two.mp3\r\n",
         {"~/one.wav", "/abs/two.mp3"}},
        // Relative entries from the playlist's folder, names kept as bytes (not valid UTF-8).
        {"b.m3u8", "sub/caf\xe9.wav\n../up.wav\n", {"~/sub/caf\xe9.wav", "~/../up.wav"}},
        // By number, not by line; empty entries and other keys left out; keys in any case.
        {"c.pls",
         "[playlist]\nFile3=three.wav\nTitle1=One\nfile1=one.wav\nFILE2=\nLength1=3\n"
         "NumberOfEntries=3\nVersion=2\nFileX=bad.wav\n",
         {"~/one.wav", "~/three.wav"}},
        // File URLs are decoded; network addresses are played from as they stand; other URLs
        // name no local file.
        {"d.m3u",
         "file:///abs/with%20space.wav\nfile://localhost/abs/x.wav\nfile://elsewhere/y.wav\n"
         "HTTP://example.com/stream.mp3\nsmb://server/share/z.wav\n",
         {"/abs/with space.wav", "/abs/x.wav", "file://elsewhere/y.wav (not a local file)",
          "HTTP://example.com/stream.mp3 [stream]", "smb://server/share/z.wav (not a local file)"}},
        {"e.pls", "[playlist]\nFile1=\nNumberOfEntries=1\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = read(c.name, c.text);
        EXPECT_TRUE(isPlaylist_);
        EXPECT_EQ(shown(entries), c.expected);
    }
}

// Only files named as playlists are read as such, and only when they hold text.
TEST_F(PlaylistTest, OtherFilesAreMediaThemselves)
{
    for (const auto& [name, text] : std::vector<std::pair<QByteArray, QByteArray>>{
             {"tone.mp3", "#EXTM3U\nother.wav\n"},
             {"binary.m3u", QByteArray("ID3\x03\0\0\0\0\0\0", 10) + "other.wav\n"},
             {"noname", "[playlist]\nFile1=x.wav\n"}}) {
        SCOPED_TRACE(name.toStdString());
        const auto entries = read(name, text);
        EXPECT_FALSE(isPlaylist_);
        EXPECT_EQ(shown(entries), QByteArrayList{"~/" + name});
    }
}

// A playlist that leads back to one it is named from is refused in its place, however it is
// named; a playlist named twice side by side is read twice.
TEST_F(PlaylistTest, PlaylistsLeadingBackAreRefused)
{
    ASSERT_EQ(::symlink((root_ + "top.m3u").constData(), (root_ + "alias.m3u").constData()), 0);
    ASSERT_TRUE(writeBytes(QFile::decodeName(root_ + "inner.pls"),
                           "[playlist]\nFile1=inner.wav\nFile2=alias.m3u\nFile3=./inner.pls\n"));
    const auto entries = read("top.m3u", "first.wav\ninner.pls\ninner.pls\ntop.m3u\n");
    const QByteArray back = " (the playlist leads back to itself)";
    EXPECT_EQ(shown(entries),
              (QByteArrayList{"~/first.wav", "~/inner.wav", "~/alias.m3u" + back,
                              "~/./inner.pls" + back, "~/inner.wav", "~/alias.m3u" + back,
                              "~/./inner.pls" + back, "~/top.m3u" + back}));
}

TEST_F(PlaylistTest, ReadingIsBounded)
{
    // Depth: the first playlist is level 1.
    ASSERT_TRUE(writeBytes(QFile::decodeName(root_ + "l2.m3u"), "l3.m3u\n"));
    ASSERT_TRUE(writeBytes(QFile::decodeName(root_ + "l3.m3u"), "deep.wav\n"));
    PlaylistLimits limits;
    limits.depth = 2;
    EXPECT_EQ(shown(read("l1.m3u", "l2.m3u\n", limits)),
              QByteArrayList{"~/l3.m3u (playlists nested too deeply)"});
    limits.depth = 3;
    EXPECT_EQ(shown(read("l1.m3u", "l2.m3u\n", limits)), QByteArrayList{"~/deep.wav"});

    // Entries of the whole medium, nested ones counted.
    limits = {};
    limits.entries = 3;
    EXPECT_EQ(shown(read("many.m3u", "a.wav\nl2.m3u\nb.wav\nc.wav\n", limits)),
              (QByteArrayList{"~/a.wav", "~/deep.wav", "~/b.wav"}));

    // Bytes read for the whole medium.
    limits = {};
    limits.bytes = 40;
    EXPECT_EQ(shown(read("big.m3u", QByteArray(60, 'x') + "\n", limits)),
              QByteArrayList{"~/big.m3u (the playlist is too large)"});
    // ... the outer playlist's 14, l2.m3u's 7 and l3.m3u's 9 bytes: l2.m3u once only.
    limits.bytes = 30;
    EXPECT_EQ(shown(read("outer.m3u", "l2.m3u\nl2.m3u\n", limits)),
              (QByteArrayList{"~/deep.wav", "~/l2.m3u (the playlist is too large)"}));
}

} // namespace
