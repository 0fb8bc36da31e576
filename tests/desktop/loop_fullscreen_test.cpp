// Loop mode and full screen, as a user meets them: the check boxes "Repeat Track" and "Continue
// List" heard through real playback, and the "Full screen" button and a double click on the
// picture seen on the screen, in full screen and after coming back.

#include "DesktopSession.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

namespace
{

// Client-area points of the window's controls (their places in the window, a few pixels in).
constexpr int kFirstRowX = 8 + 40, kFirstRowY = 168 + 2 + 6;
constexpr int kRepeatTrackX = 248 + 8, kRepeatTrackY = 72 + 8;     // Check1
constexpr int kContinueListX = 248 + 8, kContinueListY = 56 + 8;   // Check2
constexpr int kFullScreenX = 544 + 30, kFullScreenY = 64 + 12;     // Command1
constexpr int kVideoX = 248 + 180, kVideoY = 88 + 150;             // inside the player's picture
constexpr int kPlayPauseX = 248 + 14, kPlayPauseY = 88 + 369 - 16; // first button of its bar

struct Colour {
    int r = -1, g = -1, b = -1;
    bool orange() const { return r > 200 && g > 90 && g < 170 && b < 80; }
};

std::string str(const Colour& c)
{
    std::ostringstream s;
    s << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
    return s.str();
}

// The mean colour of a rectangle of the screen (or of one window's contents when `window` is
// given: then x and y are inside its client area).
Colour meanColour(int x, int y, int w, int h, desk::WindowId window = 0)
{
    const desk::fs::path shot = desk::artifactsDir() / "probe.png";
    const std::string source = window ? std::to_string(window) : std::string("root");
    if (!desk::run({"import", "-window", source, shot.string()}).ok())
        return {};
    const desk::RunResult r =
        desk::run({"convert", shot.string(), "-crop",
                   std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                       std::to_string(y),
                   "+repage", "-resize", "1x1!", "-depth", "8", "-format",
                   "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:-"});
    Colour c;
    if (std::sscanf(r.out.c_str(), "%d %d %d", &c.r, &c.g, &c.b) != 3)
        return {};
    return c;
}

// Whether the screen's middle shows the picture, as only a full-screen picture would.
bool screenShowsPicture()
{
    return meanColour(440, 312, 400, 400).orange();
}

void key(const char* name)
{
    desk::run({"xdotool", "key", name});
}

// A folder holding one orange picture.
void writePicture(const desk::TempDir& folder)
{
    ASSERT_TRUE(desk::run({"convert", "-size", "320x200", "xc:#ff8000",
                           (folder.path() / "picture.png").string()})
                    .ok());
}

Colour playerPicture(desk::WindowId window)
{
    return meanColour(kVideoX - 40, kVideoY - 40, 80, 80, window);
}

// Waits until the player in `window` shows the picture.
bool pictureShowsIn(desk::WindowId window, double seconds)
{
    return desk::waitUntil([&] { return playerPicture(window).orange(); }, seconds);
}

TEST(FullScreen, ButtonShowsThePictureFullScreenAndEscapeBringsItBack)
{
    desk::TempDir folder;
    writePicture(folder);
    desk::Player player(folder.path());
    const desk::WindowId window = player.mainWindow(30.0);
    ASSERT_NE(window, 0u) << player.log();

    // "Full screen" before anything plays: the player has nothing to show and stays put.
    player.clickClient(kFullScreenX, kFullScreenY);
    desk::sleepFor(0.8);
    EXPECT_FALSE(screenShowsPicture());
    EXPECT_TRUE(player.running());

    player.clickClient(kFirstRowX, kFirstRowY);
    ASSERT_TRUE(pictureShowsIn(window, 4.0))
        << "the picture does not show in the player: " << str(playerPicture(window));

    player.clickClient(kFullScreenX, kFullScreenY);
    EXPECT_TRUE(desk::waitUntil(screenShowsPicture, 3.0))
        << "no full-screen picture: " << str(meanColour(440, 312, 400, 400));

    key("Escape");
    EXPECT_TRUE(desk::waitUntil([&] { return !screenShowsPicture(); }, 3.0));
    // Back in the window, the picture still shows: the video survived the move and back.
    EXPECT_TRUE(pictureShowsIn(window, 3.0))
        << "after full screen the player shows " << str(playerPicture(window));
    EXPECT_TRUE(player.running());
}

TEST(FullScreen, DoubleClickGoesFullScreenOnlyWhilePlaying)
{
    desk::TempDir folder;
    writePicture(folder);
    desk::Player player(folder.path());
    const desk::WindowId window = player.mainWindow(30.0);
    ASSERT_NE(window, 0u) << player.log();
    player.clickClient(kFirstRowX, kFirstRowY);
    ASSERT_TRUE(pictureShowsIn(window, 4.0));

    // Paused: a double click on the picture does nothing.
    player.clickClient(kPlayPauseX, kPlayPauseY);
    desk::sleepFor(0.3);
    desk::clickInWindow(window, kVideoX, kVideoY);
    desk::run({"xdotool", "click", "1"});
    desk::sleepFor(1.0);
    EXPECT_FALSE(screenShowsPicture());

    // Playing again: the same double click goes full screen.
    player.clickClient(kPlayPauseX, kPlayPauseY);
    desk::sleepFor(0.3);
    desk::clickInWindow(window, kVideoX, kVideoY);
    desk::run({"xdotool", "click", "1"});
    EXPECT_TRUE(desk::waitUntil(screenShowsPicture, 3.0));
    key("Escape");
    EXPECT_TRUE(desk::waitUntil([&] { return !screenShowsPicture(); }, 3.0));
}

TEST(LoopMode, RepeatTrackHoldsTheListAndContinueListMovesOn)
{
    constexpr double kTone = 0.8; // seconds
    desk::TempDir folder;
    desk::writeToneWav(folder.path() / "a.wav", 440, kTone);
    desk::writeToneWav(folder.path() / "b.wav", 660, kTone);

    desk::Recorder recorder;
    desk::Player player(folder.path());
    ASSERT_NE(player.mainWindow(30.0), 0u) << player.log();
    player.clickClient(kRepeatTrackX, kRepeatTrackY);
    const double clickAt = recorder.elapsed(); // the player acts on the press
    player.clickClient(kFirstRowX, kFirstRowY);
    // Three lengths of the tone and the timer's second besides: it must still be the first file.
    desk::sleepFor(3 * kTone + 1.2);
    const double continueAt = recorder.elapsed();
    player.clickClient(kContinueListX, kContinueListY);
    desk::sleepFor(3 * kTone + 1.5);
    const desk::Recording sound = recorder.stop();
    player.terminate();
    desk::writeWav(desk::artifactsDir() / "loop.wav", sound);

    const auto tones = desk::toneSegments(sound, {440, 660});
    SCOPED_TRACE("click at " + std::to_string(clickAt) + " s, Continue List at " +
                 std::to_string(continueAt) + " s; heard: " + desk::describe(tones));
    ASSERT_FALSE(tones.empty());
    // Repeat Track: the first file sounds without a break until Continue List is clicked, and
    // the second never does before that.
    EXPECT_EQ(tones[0].frequency, 440);
    EXPECT_LT(tones[0].start, clickAt + 1.0);
    EXPECT_GT(tones[0].end, continueAt - 0.2);
    for (const auto& t : tones) {
        if (t.frequency == 660) {
            EXPECT_GT(t.start, continueAt);
        }
    }
    // Continue List: the loop ends with the pass in progress (or, when the click reaches the
    // player just as a pass restarts, the one after it); the next file follows within about a
    // second of that end.
    const desk::ToneSegment* next = nullptr;
    for (const auto& t : tones) {
        if (t.frequency == 660) {
            next = &t;
            break;
        }
    }
    ASSERT_NE(next, nullptr) << "the next file never played";
    ASSERT_NE(next, tones.data());
    const desk::ToneSegment& last = *(next - 1);
    EXPECT_EQ(last.frequency, 440);
    EXPECT_LT(last.end, continueAt + 2 * kTone + 0.3);
    EXPECT_LT(next->start - last.end, 1.3);
}

} // namespace
