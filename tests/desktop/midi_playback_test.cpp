// A MIDI file in the list, as a user hears it: the player is started in a folder holding a MIDI
// file (one note, A4, on an ocarina: close to a sine, so the recording tells its pitch) and a
// tone of another pitch after it; a click on the MIDI file plays it through the system's General
// MIDI SoundFont, and when it has ended the list moves on to the tone.

#include "../support/MidiWriter.h"
#include "DesktopSession.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

using desk::ToneSegment;

constexpr double kNote = 440;  // A4, MIDI key 69
constexpr double kAfter = 660; // the tone that follows it in the list
constexpr double kNoteSeconds = 1.5;
constexpr double kToneSeconds = 1.0;

// The file list's first row, in client-area pixels.
constexpr int kFirstRowX = 8 + 40, kFirstRowY = 168 + 2 + 6;

// The note, the fade after it, the advance of up to a second, the tone, and slack.
constexpr double kListenSeconds = 6.0;

struct MidiRun {
    std::string error;
    double clickAt = 0;
    desk::Recording sound;
    std::vector<ToneSegment> tones;
    bool aliveAtEnd = false;
    std::string log;
};

MidiRun makeRun()
{
    MidiRun run;
    desk::TempDir folder;
    {
        // Four channels in unison: at the player's start-up volume one ocarina is faint.
        std::ofstream midi(folder.path() / "a-tune.mid", std::ios::binary);
        midi << testing_support::midiNote(69, kNoteSeconds, 79, 4);
    }
    desk::writeToneWav(folder.path() / "b-next.wav", kAfter, kToneSeconds);

    desk::Recorder recorder;
    desk::Player player(folder.path(), "midi-player.log");
    if (player.mainWindow(30.0) == 0) {
        run.error = "the player showed no window";
        run.log = player.log();
        return run;
    }
    desk::sleepFor(0.5);
    run.clickAt = recorder.elapsed();
    player.clickClient(kFirstRowX, kFirstRowY);
    desk::waitUntil([&] { return !player.running(); }, kListenSeconds);
    run.aliveAtEnd = player.running();
    run.sound = recorder.stop();
    player.terminate();
    run.log = player.log();

    run.tones = desk::toneSegments(run.sound, {kNote, kAfter});
    desk::writeWav(desk::artifactsDir() / "midi-playback.wav", run.sound);
    std::printf("click at %.2f s; heard: %s\n", run.clickAt, desk::describe(run.tones).c_str());
    return run;
}

const MidiRun& theRun()
{
    static const MidiRun run = makeRun();
    return run;
}

std::string heard(const MidiRun& run)
{
    char click[64];
    std::snprintf(click, sizeof click, "click at %.2f s; heard: ", run.clickAt);
    return click + desk::describe(run.tones) + "\nplayer output:\n" + run.log;
}

#define REQUIRE_RUN(run)                                                                           \
    const MidiRun& run = theRun();                                                                 \
    ASSERT_TRUE(run.error.empty()) << run.error << "\n" << run.log

const ToneSegment* toneAfter(const MidiRun& run, double f, double from)
{
    for (const auto& s : run.tones)
        if (s.frequency == f && s.start >= from - 0.05)
            return &s;
    return nullptr;
}

TEST(MidiPlayback, ClickOnAMidiFileSoundsItsNote)
{
    REQUIRE_RUN(run);
    ASSERT_FALSE(run.tones.empty()) << heard(run);
    const ToneSegment& first = run.tones.front();
    EXPECT_EQ(first.frequency, kNote) << heard(run);
    EXPECT_GE(first.start, run.clickAt - 0.05) << "sound before the click\n" << heard(run);
    EXPECT_LE(first.start, run.clickAt + 1.0) << heard(run);
    // The note as long as the file holds it (its fade may add a little).
    EXPECT_GT(first.length(), kNoteSeconds - 0.25) << heard(run);
    EXPECT_LT(first.length(), kNoteSeconds + 0.6) << heard(run);
}

TEST(MidiPlayback, NextFileFollowsTheMidiFile)
{
    REQUIRE_RUN(run);
    const ToneSegment* note = toneAfter(run, kNote, run.clickAt);
    ASSERT_NE(note, nullptr) << heard(run);
    const ToneSegment* next = toneAfter(run, kAfter, note->end);
    ASSERT_NE(next, nullptr) << "the list did not move on\n" << heard(run);
    // The fade, one timer period, and the time a file takes to start sounding.
    EXPECT_LE(next->start - note->end, 2.0) << heard(run);
    EXPECT_NEAR(next->length(), kToneSeconds, 0.25) << heard(run);
    EXPECT_TRUE(run.aliveAtEnd) << heard(run);
}

} // namespace
