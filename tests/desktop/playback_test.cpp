// Playing a folder, as a user hears it: the player is started in a folder of short tones, each
// file its own frequency, with a broken .mp3 among them; a click on the first entry of the file
// list starts it, and the null sink's recording tells which file sounded when.
//
// One run of the player serves all cases below (it takes some fifteen seconds); each case judges
// one aspect of it.

#include "DesktopSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace
{

using desk::ToneSegment;

const std::string kCaption = "Vorendal Media Player - KTQ     ";

// The folder, in the file list's order: a tone, a file that only looks like an MP3, two tones.
constexpr double kFirst = 440, kSecond = 660, kThird = 880;
constexpr double kToneSeconds = 1.0;
constexpr double kToneAmplitude = 0.8; // of full scale, in the files

// A point on the file list's first row, in client-area pixels: the list's left edge is at x 8,
// its top at y 168; the first row's middle lies a few pixels below the top for any font.
constexpr int kFirstRowX = 8 + 40, kFirstRowY = 168 + 2 + 6;

// How long after the click the recording runs: the three tones, two advances of up to a second,
// the broken file's two seconds, the wrap to the first tone, and slack.
constexpr double kListenSeconds = 12.0;

struct PlaybackRun {
    std::string error; // why the run could not be made; empty when it was
    std::optional<std::string> captionAfterFirstSecond;
    std::optional<std::string> captionAtEnd; // after some ten seconds of playing
    double clickAt = 0;                      // recording time of the click
    desk::Recording sound;
    std::vector<ToneSegment> tones;
    bool aliveAtEnd = false;
    std::string log;
};

void writeFolder(const desk::fs::path& dir)
{
    desk::writeToneWav(dir / "a-first.wav", kFirst, kToneSeconds, kToneAmplitude);
    {
        // An MP3 name on bytes that are no MP3: a frame sync followed by noise, then text.
        std::ofstream broken(dir / "b-broken.mp3", std::ios::binary);
        broken << "\xff\xfb\x90\x64" << std::string(64, '\x13') << "this is not a sound file\n";
    }
    desk::writeToneWav(dir / "c-second.wav", kSecond, kToneSeconds, kToneAmplitude);
    desk::writeToneWav(dir / "d-third.wav", kThird, kToneSeconds, kToneAmplitude);
}

PlaybackRun makeRun()
{
    PlaybackRun run;
    desk::TempDir folder;
    writeFolder(folder.path());

    desk::Recorder recorder; // from before the start: the player must stay silent until the click
    desk::Player player(folder.path());
    const desk::WindowId window = player.mainWindow(30.0);
    if (window == 0) {
        run.error = player.running() ? "the player showed no window"
                                     : "the player ended without a window (exit status " +
                                           std::to_string(player.exitCode()) + ", signal " +
                                           std::to_string(player.termSignal()) + ")";
        run.log = player.log();
        return run;
    }

    // The caption once the first second is over.
    desk::sleepFor(
        1.5 - std::chrono::duration<double>(desk::Clock::now() - player.windowShownAt()).count());
    run.captionAfterFirstSecond = player.title();

    // The moment the click starts: the player acts on the press, which may come before the
    // click command has returned.
    run.clickAt = recorder.elapsed();
    player.clickClient(kFirstRowX, kFirstRowY);
    desk::waitUntil([&] { return !player.running(); }, kListenSeconds);
    run.aliveAtEnd = player.running();
    run.captionAtEnd = player.title();
    run.sound = recorder.stop();
    player.terminate();
    run.log = player.log();

    run.tones = desk::toneSegments(run.sound, {kFirst, kSecond, kThird});
    desk::writeWav(desk::artifactsDir() / "playback.wav", run.sound);
    std::printf("click at %.2f s; heard: %s\n", run.clickAt, desk::describe(run.tones).c_str());
    return run;
}

const PlaybackRun& theRun()
{
    static const PlaybackRun run = makeRun();
    return run;
}

// The last `lines` lines of `text`.
std::string tail(const std::string& text, int lines)
{
    size_t start = text.size();
    if (start > 0 && text[start - 1] == '\n')
        --start;
    for (int i = 0; i < lines; ++i) {
        const size_t nl = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
        if (nl == std::string::npos)
            return text;
        start = nl;
    }
    return text.substr(start + 1);
}

// What the tests print along with a failure.
std::string heard(const PlaybackRun& run)
{
    char click[64];
    std::snprintf(click, sizeof click, "click at %.2f s; heard: ", run.clickAt);
    return click + desk::describe(run.tones) + "\nplayer output, last lines:\n" + tail(run.log, 15);
}

#define REQUIRE_RUN(run)                                                                           \
    const PlaybackRun& run = theRun();                                                             \
    ASSERT_TRUE(run.error.empty()) << run.error << "\n" << tail(run.log, 15)

// The first tone segment at or after `from` seconds with frequency `f`.
const ToneSegment* toneAfter(const PlaybackRun& run, double f, double from)
{
    for (const auto& s : run.tones)
        if (s.frequency == f && s.start >= from - 0.05)
            return &s;
    return nullptr;
}

TEST(Playback, ClickOnTheFirstEntryPlaysItAtOnce)
{
    REQUIRE_RUN(run);
    ASSERT_FALSE(run.tones.empty()) << heard(run);
    const ToneSegment& first = run.tones.front();
    EXPECT_EQ(first.frequency, kFirst) << heard(run);
    EXPECT_GE(first.start, run.clickAt - 0.05) << "a tone before the click\n" << heard(run);
    EXPECT_LE(first.start, run.clickAt + 1.0) << heard(run);
    // The whole file plays, not a fragment nor a repeat.
    EXPECT_NEAR(first.length(), kToneSeconds, 0.25) << heard(run);
}

TEST(Playback, FolderPlaysInListOrderAndWrapsToTheFirst)
{
    REQUIRE_RUN(run);
    std::vector<double> order;
    for (const auto& s : run.tones)
        order.push_back(s.frequency);
    const std::vector<double> expected = {kFirst, kSecond, kThird, kFirst};
    ASSERT_GE(order.size(), expected.size()) << heard(run);
    EXPECT_EQ(std::vector<double>(order.begin(), order.begin() + 4), expected) << heard(run);
    for (size_t i = 1; i < 3; ++i)
        EXPECT_NEAR(run.tones[i].length(), kToneSeconds, 0.25) << "tone " << i << "\n"
                                                               << heard(run);
}

// Once a file has ended, the next tick (at most a second later) starts the next one.
TEST(Playback, NextFileStartsWithinASecondOfTheEnd)
{
    REQUIRE_RUN(run);
    struct Step {
        double from, to;
    };
    const Step steps[] = {{kSecond, kThird}, {kThird, kFirst}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(int(step.from)) + " Hz -> " + std::to_string(int(step.to)) +
                     " Hz");
        const ToneSegment* a = toneAfter(run, step.from, run.clickAt);
        ASSERT_NE(a, nullptr) << heard(run);
        const ToneSegment* b = toneAfter(run, step.to, a->end);
        ASSERT_NE(b, nullptr) << heard(run);
        // One timer period plus the time a file takes to start sounding.
        EXPECT_LE(b->start - a->end, 1.5) << heard(run);
    }
}

// The file that cannot be played ends at once as stopped, so the list moves past it at the next
// ticks, with no sound of its own and without stopping the program.
TEST(Playback, BrokenFileBetweenTonesIsSkipped)
{
    REQUIRE_RUN(run);
    const ToneSegment* before = toneAfter(run, kFirst, run.clickAt);
    ASSERT_NE(before, nullptr) << heard(run);
    const ToneSegment* after = toneAfter(run, kSecond, before->end);
    ASSERT_NE(after, nullptr) << "the list did not get past the broken file\n" << heard(run);
    // Two ticks: one selects the broken file, the next one moves on from it.
    EXPECT_LE(after->start - before->end, 2.6) << heard(run);
    EXPECT_LT(desk::rms(run.sound, before->end + 0.1, after->start - 0.1), 0.005)
        << "sound between the tones\n"
        << heard(run);
    EXPECT_TRUE(run.aliveAtEnd) << heard(run);
}

// The title bar shows the caption exactly, its five trailing spaces included, from the first
// tick on, and keeps it while files play.
TEST(Playback, CaptionAfterTheFirstSecond)
{
    REQUIRE_RUN(run);
    for (const auto* caption : {&run.captionAfterFirstSecond, &run.captionAtEnd}) {
        ASSERT_TRUE(caption->has_value()) << "no title";
        EXPECT_EQ("[" + **caption + "]", "[" + kCaption + "]");
    }
}

// The player's start-up volume is 50. The engine plays it as mpv's volume 50, whose curve is
// cubic: a gain of 0.5^3 = 0.125 (-18 dB), so the 0.8 tone arrives at the sink at 0.1. A full-scale
// player would give 0.8, a linear half 0.4: the recorded amplitude tells them apart plainly.
TEST(Playback, StartupVolumeIsFifty)
{
    REQUIRE_RUN(run);
    const ToneSegment* tone = toneAfter(run, kFirst, run.clickAt);
    ASSERT_NE(tone, nullptr) << heard(run);
    const double mid = (tone->start + tone->end) / 2;
    const double amplitude = desk::toneAmplitude(run.sound, kFirst, mid - 0.2, mid + 0.2);
    const double expected = kToneAmplitude * std::pow(0.5, 3);
    EXPECT_NEAR(amplitude, expected, 0.15 * expected) << heard(run);
}

} // namespace
