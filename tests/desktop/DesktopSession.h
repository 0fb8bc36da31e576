#pragma once
// Helpers for desktop tests: the real player in the shared desktop session (a virtual X server
// with openbox, a trayer tray host and PulseAudio with a null sink; see session.sh), judged by
// what a user sees and hears.
//
// A desktop test is one file tests/desktop/<name>_test.cpp with GoogleTest cases; it is built and
// registered by tests/desktop/CMakeLists.txt and linked with these helpers and their main(),
// which loads the session's environment and takes a screenshot of the screen when a case fails.
//
//   desk::Player player(folder);            // ./vorendal-player started in `folder`
//   player.clickClient(40, 176);            // a click inside the window's client area
//   EXPECT_TRUE(player.waitForTitle("...", 3.0));
//   desk::Recorder rec;                     // records the null sink from now on
//   ... desk::Recording sound = rec.stop();
//   auto tones = desk::toneSegments(sound, {440, 660, 880});

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace desk
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- The session --------------------------------------------------------------------------

// Reads the session's env file (KTQ_DESKTOP_ENV) into this process's environment; false, with a
// message on stderr, when there is no running session. main() calls it.
bool loadSession();

// An environment variable, "" when unset.
std::string env(const char* name);

// A folder of the build tree for what a test leaves for a human: logs, recordings, screenshots
// (KTQ_DESKTOP_ARTIFACTS/<test program>). Created on first use.
fs::path artifactsDir();

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// ---- Commands -----------------------------------------------------------------------------

struct RunResult {
    int exitCode = -1; // -1 when killed or not started
    std::string out;
    std::string err;
    bool ok() const { return exitCode == 0; }
};

// Runs a program (no shell) with the session's environment and returns what it printed; a
// program still running after `timeoutSeconds` is killed.
RunResult run(const std::vector<std::string>& argv, double timeoutSeconds = 10.0);

// Sleeps for `seconds`.
void sleepFor(double seconds);

// Calls `condition` every 50 ms until it is true or `timeoutSeconds` have passed.
template <class F> bool waitUntil(F condition, double timeoutSeconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= end)
            return false;
        sleepFor(0.05);
    }
}

// ---- Windows ------------------------------------------------------------------------------

using WindowId = unsigned long;

// The window's title as the window manager reads it (_NET_WM_NAME, else WM_NAME), exactly,
// trailing spaces included; nullopt when the window has none or is gone.
std::optional<std::string> windowTitle(WindowId window);

// Visible top-level windows of process `pid` (by _NET_WM_PID).
std::vector<WindowId> visibleWindowsOf(pid_t pid);

// Whether the window is mapped (shown) now.
bool isViewable(WindowId window);

// Moves the pointer to (x, y) inside the window's client area and clicks `button` there.
void clickInWindow(WindowId window, int x, int y, int button = 1);

// Writes a PNG of the whole screen to `file` (ImageMagick's import); false when it cannot.
bool screenshot(const fs::path& file);

// ---- The player ---------------------------------------------------------------------------

// The real program (KTQ_PLAYER), started with `folder` as its current folder: its drive, folder
// and file lists open there. Its output goes to <artifacts>/<logName>. It is ended (TERM, then
// KILL) when the object goes, and with the test program if that dies first.
class Player
{
public:
    explicit Player(const fs::path& folder, const std::string& logName = "player.log");
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Exit status once it has ended (see running()); -1 while running or when killed by a signal.
    int exitCode() const { return exitCode_; }
    // Signal number when it was killed by a signal, else 0.
    int termSignal() const { return termSignal_; }
    const fs::path& logFile() const { return log_; }
    std::string log() const;

    // Its main window: the visible top-level window whose title starts with "Vorendal"; waits for
    // it up to `timeoutSeconds`, 0 when none appears.
    WindowId mainWindow(double timeoutSeconds = 15.0);
    // When mainWindow() first found the window.
    Clock::time_point windowShownAt() const { return shownAt_; }

    std::optional<std::string> title() { return windowTitle(mainWindow()); }
    // Waits until the main window's title is exactly `text`.
    bool waitForTitle(const std::string& text, double timeoutSeconds);
    // A click at (x, y) in the main window's client area.
    void clickClient(int x, int y, int button = 1) { clickInWindow(mainWindow(), x, y, button); }

    // Asks it to end (TERM), waits up to `graceSeconds`, then kills it.
    void terminate(double graceSeconds = 3.0);

private:
    void reap(bool block);
    pid_t pid_ = -1;
    int exitCode_ = -1;
    int termSignal_ = 0;
    fs::path log_;
    WindowId window_ = 0;
    Clock::time_point shownAt_{};
};

// ---- Sound --------------------------------------------------------------------------------

// Mono 16-bit samples as floats in [-1, 1].
struct Recording {
    int rate = 44100;
    std::vector<float> samples;
    double seconds() const { return double(samples.size()) / rate; }
};

// Records what the null sink plays (its monitor, mono, 44.1 kHz) from construction until stop().
// The constructor returns once the recording runs (up to two seconds on an idle sink).
class Recorder
{
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Recording time of a moment: seconds since the recording started.
    double at(Clock::time_point moment) const;
    double elapsed() const { return at(Clock::now()); }
    Recording stop();

private:
    pid_t pid_ = -1;
    fs::path file_;
    Clock::time_point started_;
};

// A sine tone WAV, 16-bit PCM; `amplitude` in (0, 1] of full scale; 5 ms fades at both ends.
void writeToneWav(const fs::path& file, double frequency, double seconds, double amplitude = 0.8,
                  int rate = 44100, int channels = 1);
void writeWav(const fs::path& file, const Recording& sound);

// Root mean square of the samples in [from, to) seconds.
double rms(const Recording& sound, double from, double to);

// Amplitude of the `frequency` component of [from, to) seconds (Goertzel): a sine of peak
// amplitude A gives about A.
double toneAmplitude(const Recording& sound, double frequency, double from, double to);

// Per window of `window` seconds: which of `candidates` dominates it, or 0 for silence or sound
// that none of them explains. A candidate dominates when its amplitude exceeds `threshold` and
// carries most of the window's energy.
std::vector<double> toneTimeline(const Recording& sound, const std::vector<double>& candidates,
                                 double window = 0.1, double threshold = 0.01);

// Runs of one tone in the timeline: frequency, start and end in seconds. Gaps of one window
// inside a run are bridged; runs shorter than `minSeconds` are dropped.
struct ToneSegment {
    double frequency;
    double start;
    double end;
    double length() const { return end - start; }
};
std::vector<ToneSegment> toneSegments(const Recording& sound, const std::vector<double>& candidates,
                                      double window = 0.1, double threshold = 0.01,
                                      double minSeconds = 0.25);

// "440 Hz 0.52-1.51 s, 660 Hz ..." for messages.
std::string describe(const std::vector<ToneSegment>& segments);

} // namespace desk
