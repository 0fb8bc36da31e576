// The folder browser across mount points, as a user meets it. The player is started on a volume
// of its own that holds a second one, as a partition holds a stick's mount point: two tmpfs
// mounted in this test's private mount namespace, each with one tone of its own frequency. The
// user walks the folder list and the drive list with keys and clicks, plays the file list's
// first entry after each step, and the tone tells which folder the file list shows.

#include "DesktopSession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace
{

constexpr double kHome = 440, kStick = 880; // the tone of each volume's file
constexpr double kToneSeconds = 3.0;

// The file list's first row and a spot of the window's bare background, in client-area pixels.
constexpr int kFirstRowX = 8 + 40, kFirstRowY = 168 + 2 + 6;
constexpr int kBackgroundX = 400, kBackgroundY = 20;
// The drive list (8, 0, 233 x 21).
constexpr int kDrivesX = 8 + 100, kDrivesY = 10;

void keys(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        desk::run({"xdotool", "key", name});
        desk::sleepFor(0.15);
    }
}

// Which of the two tones dominates [from, to) seconds of the recording; 0 for neither.
double toneIn(const desk::Recording& sound, double from, double to)
{
    const double home = desk::toneAmplitude(sound, kHome, from, to);
    const double stick = desk::toneAmplitude(sound, kStick, from, to);
    if (std::max(home, stick) < 0.05)
        return 0;
    return home > stick ? kHome : kStick;
}

bool mountTmpfs(const desk::fs::path& where)
{
    desk::fs::create_directories(where);
    return ::mount("ktq-test", where.c_str(), "tmpfs", 0, "size=4m") == 0;
}

TEST(FolderChain, AcrossMountPointsTheThreeListsMoveTogether)
{
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "the kernel refuses a private mount namespace here: "
                     << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
        << std::strerror(errno);
    desk::TempDir top;
    const desk::fs::path home = top.path() / "home";
    const desk::fs::path stick = home / "stick";
    ASSERT_TRUE(mountTmpfs(home)) << std::strerror(errno);
    ASSERT_TRUE(mountTmpfs(stick)) << std::strerror(errno);
    desk::writeToneWav(home / "here.wav", kHome, kToneSeconds);
    desk::writeToneWav(stick / "away.wav", kStick, kToneSeconds);

    {
        desk::Player player(home);
        const desk::WindowId window = player.mainWindow(30.0);
        ASSERT_NE(window, 0u) << player.log();
        player.clickClient(kBackgroundX, kBackgroundY); // the window takes the keys
        desk::Recorder recorder;

        // Each step, then a click on the file list's first entry; what sounds just after it.
        struct Step {
            const char* what;
            std::function<void()> act;
            double tone;
        };
        const Step steps[] = {
            // The folder list holds the focus on the open folder; its first subfolder follows.
            {"Down and Enter in the folder list open the stick",
             [] {
                 keys({"Down", "Return"});
             },
             kStick},
            // The chain above the stick stays: the entry above it is the folder it lies in.
            {"Up and Enter go back up the chain",
             [] {
                 keys({"shift+Tab", "Up", "Return"});
             },
             kHome},
            {"into the stick again",
             [] {
                 keys({"shift+Tab", "Down", "Return"});
             },
             kStick},
            // The drive list has followed to the stick; the volume above it in the list is home.
            {"the drive list's volume before the stick is home",
             [&] {
                 player.clickClient(kDrivesX, kDrivesY);
                 desk::sleepFor(0.5);
                 keys({"Up", "Return"});
             },
             kHome},
            {"and the one after home is the stick",
             [&] {
                 player.clickClient(kDrivesX, kDrivesY);
                 desk::sleepFor(0.5);
                 keys({"Down", "Return"});
             },
             kStick},
        };
        std::vector<double> clicks;
        for (const Step& step : steps) {
            step.act();
            desk::sleepFor(0.3);
            clicks.push_back(recorder.elapsed());
            player.clickClient(kFirstRowX, kFirstRowY);
            desk::sleepFor(1.2);
        }
        const desk::Recording sound = recorder.stop();
        for (size_t i = 0; i < std::size(steps); ++i) {
            EXPECT_EQ(toneIn(sound, clicks[i] + 0.4, clicks[i] + 1.0), steps[i].tone)
                << "after: " << steps[i].what;
        }
        EXPECT_TRUE(player.running()) << player.log();
    }
    ::umount(stick.c_str());
    ::umount(home.c_str());
}

} // namespace
