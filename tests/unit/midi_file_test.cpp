// Reading Standard MIDI Files: timing (tempo map, SMPTE, the three formats), the messages passed
// on, and files that are damaged in every way the reader checks. Each file is handed over in a
// buffer of exactly its size, so a read past its end shows in the sanitizer build.

#include "media/mpv/MidiFile.h"
#include "support/MidiWriter.h"

#include <gtest/gtest.h>
#include <random>

using media::mpv::midi::Event;
using media::mpv::midi::Song;
using testing_support::MidiWriter;

namespace
{

constexpr int kRate = 1000; // frames are milliseconds here

bool parse(const std::string& file, Song& song, std::string& error)
{
    const std::vector<std::uint8_t> exact(file.begin(), file.end());
    return media::mpv::midi::parse(exact.data(), exact.size(), kRate, song, error);
}

Song parsed(const std::string& file)
{
    Song song;
    std::string error;
    EXPECT_TRUE(parse(file, song, error)) << error;
    return song;
}

std::string chunk(const char* id, const std::string& body)
{
    return std::string(id, 4) + MidiWriter::be32(static_cast<std::uint32_t>(body.size())) + body;
}

std::string header(int format, int tracks, int division)
{
    return chunk("MThd",
                 MidiWriter::be16(format) + MidiWriter::be16(tracks) + MidiWriter::be16(division));
}

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

const std::string kEnd = bytes({0x00, 0xFF, 0x2F, 0x00});

TEST(MidiFile, TimesFollowTheTempoMap)
{
    // A quarter note at 120 beats a minute, then quarters at 60.
    MidiWriter midi(480);
    midi.message(0, {0x90, 60, 100});
    midi.tempo(480, 1000000);
    midi.message(480, {0x80, 60, 0});
    midi.message(960, {0x90, 62, 100});
    midi.message(1440, {0x80, 62, 0});
    const Song song = parsed(midi.bytes());
    ASSERT_EQ(song.events.size(), 4u);
    EXPECT_EQ(song.events[0].frame, 0u);
    EXPECT_EQ(song.events[1].frame, 500u);
    EXPECT_EQ(song.events[2].frame, 1500u);
    EXPECT_EQ(song.events[3].frame, 2500u);
    EXPECT_EQ(song.endFrame, 2500u);
    EXPECT_EQ(song.events[2].status, 0x90);
    EXPECT_EQ(song.events[2].data1, 62);
    EXPECT_EQ(song.events[2].data2, 100);
}

// Format 1: the tempo of the first track holds for all; at one moment the tracks keep the file's
// order. The end is that of the longest track, its end-of-track mark included.
TEST(MidiFile, Format1TracksShareOneTempoMap)
{
    const std::string tempoTrack =
        bytes({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}) + // 1,000,000 us a quarter
        bytes({0x83, 0x60, 0xFF, 0x2F, 0x00});              // ends at tick 480
    const std::string notes = bytes({0x00, 0xC1, 0x05, 0x83, 0x60, 0x91, 0x40, 0x50}) +
                              bytes({0x83, 0x60, 0x81, 0x40, 0x00}) +
                              bytes({0x87, 0x40, 0xFF, 0x2F, 0x00}); // 960 more ticks of rest
    const Song song = parsed(header(1, 2, 480) + chunk("MTrk", tempoTrack) + chunk("MTrk", notes));
    ASSERT_EQ(song.events.size(), 3u);
    EXPECT_EQ(song.events[0].status, 0xC1);
    EXPECT_EQ(song.events[0].channel(), 1);
    EXPECT_EQ(song.events[1].frame, 1000u);
    EXPECT_EQ(song.events[2].frame, 2000u);
    EXPECT_EQ(song.endFrame, 4000u);
}

// Format 2: one pattern after the other.
TEST(MidiFile, Format2TracksPlayInTurn)
{
    const std::string first = bytes({0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00}) + kEnd;
    const std::string second = bytes({0x00, 0x90, 0x3E, 0x40, 0x83, 0x60, 0x80, 0x3E, 0x00}) + kEnd;
    const Song song = parsed(header(2, 2, 480) + chunk("MTrk", first) + chunk("MTrk", second));
    ASSERT_EQ(song.events.size(), 4u);
    EXPECT_EQ(song.events[2].frame, 500u);
    EXPECT_EQ(song.events[2].data1, 0x3E);
    EXPECT_EQ(song.endFrame, 1000u);
}

// SMPTE timing: 25 frames a second of 40 ticks, 1000 ticks a second whatever the tempo says.
TEST(MidiFile, SmpteTimingIgnoresTempo)
{
    const std::string track = bytes({0x00, 0xFF, 0x51, 0x03, 0x01, 0x00, 0x00}) +
                              bytes({0x8B, 0x5C, 0x90, 0x3C, 0x40}) + kEnd; // at tick 1500
    const int division = ((-25 & 0xFF) << 8) | 40;
    const Song song = parsed(header(0, 1, division) + chunk("MTrk", track));
    ASSERT_EQ(song.events.size(), 1u);
    EXPECT_EQ(song.events[0].frame, 1500u);
}

// Running status, one-byte messages, note-on with velocity 0, whole system-exclusive messages
// (without their F0 and F7), and nothing after the end-of-track mark.
TEST(MidiFile, MessagesArePassedOnAsWritten)
{
    const std::string track = bytes({0x00, 0xD0, 0x30}) +                               // pressure
                              bytes({0x00, 0xE0, 0x00, 0x40}) +                         // bend
                              bytes({0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64}) +       // running
                              bytes({0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) + // GM on
                              bytes({0x00, 0xF7, 0x02, 0x43, 0x12}) + // an escape: not passed
                              bytes({0x0A, 0x3C, 0x00}) +             // running after both
                              kEnd + bytes({0x00, 0x90, 0x40, 0x40});
    const Song song = parsed(header(0, 1, 96) + chunk("MTrk", track));
    ASSERT_EQ(song.events.size(), 6u);
    EXPECT_EQ(song.events[0].kind(), 0xD0);
    EXPECT_EQ(song.events[0].data1, 0x30);
    EXPECT_EQ(song.events[1].data1 | (song.events[1].data2 << 7), 8192);
    EXPECT_EQ(song.events[3].status, 0x90);
    EXPECT_EQ(song.events[3].data1, 0x3E);
    ASSERT_EQ(song.events[4].status, 0xF0);
    const std::vector<std::uint8_t> body(song.sysex.begin() + song.events[4].sysexOffset,
                                         song.sysex.begin() + song.events[4].sysexOffset +
                                             song.events[4].sysexLength);
    EXPECT_EQ(body, (std::vector<std::uint8_t>{0x7E, 0x7F, 0x09, 0x01}));
    EXPECT_EQ(song.events[5].status, 0x90);
    EXPECT_EQ(song.events[5].data1, 0x3C);
    EXPECT_EQ(song.events[5].data2, 0);
    EXPECT_EQ(song.events[5].frame, 52u); // 10 ticks of 96 a half second
}

// What real files carry beside their tracks is passed over: chunks of other kinds, bytes after
// the last track, and fewer tracks than the header counts.
TEST(MidiFile, ForeignChunksAndTrailingBytesArePassedOver)
{
    const std::string track = bytes({0x00, 0x90, 0x3C, 0x40}) + kEnd;
    const Song song = parsed(header(1, 3, 480) + chunk("XFIH", "vendor data") +
                             chunk("MTrk", track) + "trailing garbage");
    EXPECT_EQ(song.events.size(), 1u);
}

TEST(MidiFile, DamagedFilesAreRefused)
{
    const std::string note = bytes({0x00, 0x90, 0x3C, 0x40}) + kEnd;
    const std::string good = header(0, 1, 480) + chunk("MTrk", note);
    std::string cutHeader = good.substr(0, 12);
    std::string longTrack = good;
    longTrack[21] = 100; // the track's length says more than the file holds
    MidiWriter endless(1);
    endless.tempo(0, 0xFFFFFF).message(0x0FFFFFFF, {0x90, 60, 100});

    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"not MIDI", std::string(64, 'x')},
        {"header cut short", cutHeader},
        {"header length below 6", chunk("MThd", "abcd") + chunk("MTrk", note)},
        {"format 3", header(3, 1, 480) + chunk("MTrk", note)},
        {"no tracks counted", header(0, 0, 480) + chunk("MTrk", note)},
        {"division 0", header(0, 1, 0) + chunk("MTrk", note)},
        {"23 SMPTE frames", header(0, 1, ((-23 & 0xFF) << 8) | 40) + chunk("MTrk", note)},
        {"no track chunk", header(0, 1, 480) + chunk("XFIH", note)},
        {"track cut short", longTrack},
        {"time of five bytes", header(0, 1, 480) + chunk("MTrk", bytes({0x81, 0x81, 0x81, 0x81,
                                                                        0x01, 0x90, 0x3C, 0x40}))},
        {"time at the end",
         header(0, 1, 480) + chunk("MTrk", bytes({0x00, 0x90, 0x3C, 0x40, 0x81}))},
        {"data without status", header(0, 1, 480) + chunk("MTrk", bytes({0x00, 0x3C, 0x40}))},
        {"system message", header(0, 1, 480) + chunk("MTrk", bytes({0x00, 0xF8}))},
        {"message cut short", header(0, 1, 480) + chunk("MTrk", bytes({0x00, 0x90, 0x3C}))},
        {"status in data", header(0, 1, 480) + chunk("MTrk", bytes({0x00, 0x90, 0x3C, 0x80}))},
        {"meta past the track",
         header(0, 1, 480) + chunk("MTrk", bytes({0x00, 0xFF, 0x01, 0x09, 0x41}))},
        {"sysex past the track",
         header(0, 1, 480) + chunk("MTrk", bytes({0x00, 0xF0, 0x7F, 0x7E}))},
        {"years long", endless.bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Song song;
        std::string error;
        EXPECT_FALSE(parse(c.file, song, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(song.events.empty());
    }
}

// Every prefix of a file and many files with bytes changed at random: read or refused, never read
// past their end (the sanitizer build sees that) nor longer than the longest song.
TEST(MidiFile, CutAndScrambledFilesAreReadSafely)
{
    MidiWriter midi(96);
    midi.tempo(0, 400000);
    for (int i = 0; i < 16; ++i) {
        midi.message(i * 48, {0x90 | (i % 3), 60 + i, 100});
        midi.message(i * 48 + 40, {0x80 | (i % 3), 60 + i, 0});
        midi.message(i * 48, {0xB0, 7, 100 - i});
    }
    midi.message(200, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    const std::string file = midi.bytes();

    int read = 0;
    const auto check = [&](const std::string& bytes) {
        Song song;
        std::string error;
        if (parse(bytes, song, error)) {
            ++read;
            EXPECT_LE(song.endFrame, media::mpv::midi::kLongestSeconds * kRate + 1);
            for (const Event& e : song.events) {
                EXPECT_LE(e.frame, song.endFrame);
                EXPECT_LE(std::uint64_t(e.sysexOffset) + e.sysexLength, song.sysex.size());
            }
        }
    };
    for (size_t length = 0; length <= file.size(); ++length)
        check(file.substr(0, length));
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string scrambled = file;
        for (int n = 1 + int(random() % 4); n > 0; --n)
            scrambled[random() % scrambled.size()] = static_cast<char>(random());
        check(scrambled);
    }
    EXPECT_GT(read, 0);
}

} // namespace
