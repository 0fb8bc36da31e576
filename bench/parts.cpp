// bench-parts: times and measures parts of the player on their own.
//
//   bench-parts click FILE1 FILE2 [WARM_RUNS]
//     A window with the player control on the real libmpv engine, shown; then the time from
//     setting the URL to the control reporting "playing" (PlayStateChange(3)): once for FILE1
//     (cold: the engine module loads and libmpv starts) and WARM_RUNS times more, alternating
//     FILE2 and FILE1, while the previous file still plays.
//     Prints: cold_ms=... warm_ms=a,b,c,... engine_loaded_before=no
//
//   bench-parts click-split FILE1 FILE2 [WARM_RUNS]
//     The same, but the engine module is loaded (and timed: module_ms) before the window opens,
//     so cold_ms is what remains: libmpv's start, the video surface, the sound output, the file.
//
//   bench-parts click-after-use FILE1 FILE2 MS
//     The first URL as a user meets it once they have used the program: the engine module starts
//     loading at their first press or key (choosing a folder, say), and the first file is set MS
//     milliseconds later. Prints: cold_ms=... engine_loaded_before=...
//
//   bench-parts click-midi QUIET MIDI1 MIDI2 [WARM_RUNS]
//     MIDI files from a click to their first sound. The player control (as for click) plays QUIET,
//     a medium of digital silence, so the engine is up and nothing sounds; then MIDI1 is set (the
//     first MIDI file of the process: FluidSynth and the SoundFont load), and WARM_RUNS times
//     more QUIET then MIDI1 or MIDI2 in turn. Each MIDI file is timed from setting its URL to
//     PlayStateChange(3) (play_ms) and to its first sound (sound_ms): the first sample above
//     -60 dBFS that the sound server plays, read from its default monitor with parec at 5 ms
//     latency, dated at its arrival less the samples that came after it in the same read.
//     Prints: first_play_ms=... first_sound_ms=... play_ms=a,b,... sound_ms=a,b,...
//
//   bench-parts click-midi-first MIDI MS
//     The first file of a fresh process is a MIDI file: libmpv, FluidSynth and the SoundFont all
//     start with it. With MS > 0 it is set MS milliseconds after the engine module started
//     loading (as at the user's first press, see click-after-use); with 0 the module loads with
//     it (cold). Prints: first_play_ms=... first_sound_ms=...
//
//   bench-parts mkmidi FILE SECONDS
//     Writes a MIDI file: a piano chord from its very start, held for SECONDS.
//
//   bench-parts filelist DIR [RUNS]
//     The file list (shown, with the main window's pattern) filled from DIR, each run timed from
//     the path write until the list has laid out its rows (pending events processed), beside a
//     plain readdir loop over DIR that collects the names. Prints: list_ms=a,b,...
//     readdir_ms=a,b,... listed=N entries=M
//
//   bench-parts soak N FILE...
//     A window with the player control on the real libmpv engine plays FILE... in turn, over and
//     over, each to its end: the next file is set when the control reports "stopped", as the main
//     window's advance does. N files in all. Prints the resident memory and the heap in use (KiB)
//     after 10 files, every 100 files and after N: rss10_kib=... rss_kib=... (N) heap10_kib=...
//     heap_kib=... rss_trace=a,b,... files=N
//
//   bench-parts switch N FILE...
//     The same, but the next file is set as soon as the control reports "playing".
//
//   bench-parts mkfiles DIR COUNT
//     Creates COUNT empty files in DIR, every second one matching the player's pattern.

#include "media/PlayerControl.h"
#include "player/Form1.h"
#include "toolkit/FileSystemLists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

bool libraryMapped(const char* text)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sets the URL and waits for the control to report "playing" anew; the ms it took, or -1.
// A window of the main window's size with the player control in its place, on its start-up
// block and the real engine, shown and settled.
media::PlayerControl* showPlayerIn(QWidget& window)
{
    window.setWindowTitle(QStringLiteral("bench-parts"));
    window.resize(615, 459);
    auto* player = new media::PlayerControl(&window, Form1::playerStartupBlock());
    player->setGeometry(248, 88, 369, 369);
    window.show();
    settle(300);
    return player;
}

double timeToPlaying(media::PlayerControl& player, const QByteArray& url)
{
    QEventLoop loop;
    QElapsedTimer timer;
    double result = -1;
    bool leftPlaying = player.playState() != media::psPlaying;
    const auto connection =
        QObject::connect(&player, &media::PlayerControl::PlayStateChange, &loop, [&](int state) {
            if (state != media::psPlaying)
                leftPlaying = true;
            else if (leftPlaying && result < 0) {
                result = timer.nsecsElapsed() / 1e6;
                loop.quit();
            }
        });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    timer.start();
    player.setURL(url);
    if (result < 0)
        loop.exec();
    QObject::disconnect(connection);
    return result;
}

int clickBench(const QByteArray& first, const QByteArray& second, int warmRuns, bool split,
               int afterUseMs = 0)
{
    if (split) {
        // The engine module alone: what the first URL pays before libmpv starts.
        QElapsedTimer timer;
        timer.start();
        media::mpvEngineFactory();
        std::printf("module_ms=%.1f ", timer.nsecsElapsed() / 1e6);
    }
    QWidget window;
    media::PlayerControl* player = showPlayerIn(window);
    if (afterUseMs > 0) {
        // The user's first press anywhere in the program (choosing a folder, say) starts loading
        // the engine module in the background; the first file is clicked `afterUseMs` later.
        media::preloadMpvEngineModule();
        settle(afterUseMs);
    }

    const bool loadedBefore = libraryMapped("libmpv");
    const double cold = timeToPlaying(*player, first);
    std::printf("cold_ms=%.1f warm_ms=", cold);
    for (int run = 0; run < warmRuns; ++run) {
        settle(400);
        std::printf("%s%.1f", run ? "," : "", timeToPlaying(*player, run % 2 ? first : second));
    }
    std::printf(" engine_loaded_before=%s\n", loadedBefore ? "yes" : "no");
    return cold < 0 ? 1 : 0;
}

using SteadyClock = std::chrono::steady_clock;

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What the sound server plays, from its default monitor (parec, mono 16-bit at 44.1 kHz, 5 ms
// latency): the moment of the first sample above a level after a given moment.
class SoundMonitor
{
public:
    SoundMonitor()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execlp("parec", "parec", "--device=@DEFAULT_MONITOR@", "--raw", "--format=s16le",
                     "--channels=1", "--rate=44100", "--latency-msec=5", (char*)nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
        reader_ = std::thread([this] { readLoop(); });
    }
    ~SoundMonitor()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable())
            reader_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Whether sound data arrives (waits up to three seconds for it).
    bool running()
    {
        for (int i = 0; i < 300 && samples_ < 44100 / 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return samples_ >= 44100 / 5;
    }

    // From now on, look for the first sample louder than `level` (of 32768).
    void arm(int level)
    {
        std::lock_guard lock(mutex_);
        level_ = level;
        found_ = false;
        armed_ = true;
    }
    // The moment of that sample, once seen.
    bool found(SteadyClock::time_point& when)
    {
        std::lock_guard lock(mutex_);
        when = foundAt_;
        return found_;
    }

private:
    void readLoop()
    {
        std::vector<std::int16_t> buffer(4096);
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size() * 2);
            if (got <= 0)
                return;
            const auto now = SteadyClock::now();
            const size_t count = size_t(got) / 2;
            samples_ += count;
            std::lock_guard lock(mutex_);
            if (!armed_ || found_)
                continue;
            for (size_t i = 0; i < count; ++i) {
                if (std::abs(buffer[i]) > level_) {
                    found_ = true;
                    foundAt_ =
                        now - std::chrono::microseconds((long long)((count - 1 - i) * 1e6 / 44100));
                    break;
                }
            }
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::atomic<size_t> samples_{0};
    std::mutex mutex_;
    bool armed_ = false, found_ = false;
    int level_ = 0;
    SteadyClock::time_point foundAt_;
};

// Sets the URL; the ms until the control reports "playing" and until the first sound, -1 each
// when it did not come within ten seconds.
std::pair<double, double> timeToSound(media::PlayerControl& player, SoundMonitor& monitor,
                                      const QByteArray& url)
{
    double playing = -1;
    auto start = SteadyClock::now();
    bool leftPlaying = player.playState() != media::psPlaying;
    const auto connection =
        QObject::connect(&player, &media::PlayerControl::PlayStateChange, [&](int state) {
            if (state != media::psPlaying)
                leftPlaying = true;
            else if (leftPlaying && playing < 0)
                playing = msBetween(start, SteadyClock::now());
        });
    monitor.arm(32); // -60 dBFS
    start = SteadyClock::now();
    player.setURL(url);
    SteadyClock::time_point heard{};
    bool sounded = false;
    while (msBetween(start, SteadyClock::now()) < 10000) {
        sounded = monitor.found(heard);
        if (playing >= 0 && sounded)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    QObject::disconnect(connection);
    return {playing, sounded ? msBetween(start, heard) : -1};
}

int midiBench(const QByteArray& quiet, const QByteArray& first, const QByteArray& second,
              int warmRuns, int afterUseMs)
{
    SoundMonitor monitor;
    if (!monitor.running()) {
        std::fprintf(stderr, "no sound from parec (is a sound server running?)\n");
        return 1;
    }
    QWidget window;
    media::PlayerControl* player = showPlayerIn(window);
    if (afterUseMs > 0) {
        media::preloadMpvEngineModule();
        settle(afterUseMs);
    }
    if (!quiet.isEmpty()) {
        timeToPlaying(*player, quiet);
        settle(500);
    }
    const auto [firstPlay, firstSound] = timeToSound(*player, monitor, first);
    std::printf("first_play_ms=%.1f first_sound_ms=%.1f", firstPlay, firstSound);
    std::vector<double> plays, sounds;
    for (int run = 0; run < warmRuns; ++run) {
        settle(300);
        timeToPlaying(*player, quiet);
        settle(400);
        const auto [play, sound] = timeToSound(*player, monitor, run % 2 ? first : second);
        plays.push_back(play);
        sounds.push_back(sound);
    }
    if (warmRuns > 0) {
        for (auto [key, values] : {std::pair{" play_ms=", &plays}, {" sound_ms=", &sounds}}) {
            std::printf("%s", key);
            for (size_t i = 0; i < values->size(); ++i)
                std::printf("%s%.1f", i ? "," : "", (*values)[i]);
        }
    }
    std::printf("\n");
    return firstSound < 0 ? 1 : 0;
}

// A piano chord (C4 E4 G4) from the file's first moment, held for `seconds`.
int makeMidi(const std::string& path, double seconds)
{
    const unsigned ticks = unsigned(std::lround(seconds * 960)); // 480 a quarter at 120 a minute
    std::string track = {0, char(0xC0), 0};
    for (int key : {60, 64, 67})
        track += {0, char(0x90), char(key), 100};
    // The rest before the notes end, as a variable-length quantity.
    std::string delta(1, char(ticks & 0x7F));
    for (unsigned v = ticks >> 7; v; v >>= 7)
        delta.insert(delta.begin(), char(0x80 | (v & 0x7F)));
    track += delta + std::string{char(0x80), 60, 0, 0, char(0x80), 64, 0, 0, char(0x80), 67, 0};
    track += std::string{0, char(0xFF), 0x2F, 0};
    const auto be32 = [](unsigned v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::ofstream out(path, std::ios::binary);
    out << "MThd" << be32(6) << std::string{0, 0, 0, 1, 1, char(0xE0)} << "MTrk"
        << be32(unsigned(track.size())) << track;
    return out ? 0 : 1;
}

long residentKib()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long heapKib()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Plays `count` files of `files` in turn; the next one is set when the control reports `advanceOn`.
int soakBench(int count, const QList<QByteArray>& files, int advanceOn)
{
    QWidget window;
    media::PlayerControl* player = showPlayerIn(window);

    QEventLoop loop;
    int started = 0;
    long rss10 = -1, heap10 = -1;
    std::vector<long> trace;
    QElapsedTimer sinceStart; // no progress for 10 s: stuck
    sinceStart.start();
    const auto next = [&] {
        if (started == 10) {
            rss10 = residentKib();
            heap10 = heapKib();
        }
        if (started % 100 == 0 && started > 0)
            trace.push_back(residentKib());
        if (started == count) {
            loop.quit();
            return;
        }
        sinceStart.restart();
        player->setURL(files[started % files.size()]);
        ++started;
    };
    QObject::connect(player, &media::PlayerControl::PlayStateChange, &loop, [&](int state) {
        if (state == advanceOn)
            QTimer::singleShot(0, &loop, next);
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        if (sinceStart.elapsed() > 10000)
            loop.exit(1);
    });
    watchdog.start(1000);
    QTimer::singleShot(0, &loop, next);
    const int stuck = loop.exec();
    settle(200);
    std::printf("rss10_kib=%ld rss_kib=%ld heap10_kib=%ld heap_kib=%ld rss_trace=", rss10,
                residentKib(), heap10, heapKib());
    for (size_t i = 0; i < trace.size(); ++i)
        std::printf("%s%ld", i ? "," : "", trace[i]);
    std::printf(" files=%d%s\n", started, stuck ? " stuck=yes" : "");
    return stuck ? 1 : 0;
}

double readdirLoop(const char* dir, size_t& entries)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::string> names;
    if (DIR* d = opendir(dir)) {
        while (dirent* entry = readdir(d))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        closedir(d);
    }
    entries = names.size();
    return timer.nsecsElapsed() / 1e6;
}

int fileListBench(const QByteArray& dir, int runs)
{
    QWidget window;
    window.resize(615, 459);
    auto* list = new tk::FileListBox(&window);
    list->setGeometry(8, 168, 233, 292);
    list->setPattern(Form1::kFilePattern);
    window.show();
    settle(200);

    const QByteArray empty = QByteArray("/proc/self/fdinfo"); // a small folder between runs
    std::vector<double> listMs, readdirMs;
    size_t entries = 0;
    for (int run = 0; run < runs; ++run) {
        list->setPath(empty);
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        list->setPath(dir);
        QApplication::processEvents();
        listMs.push_back(timer.nsecsElapsed() / 1e6);
        readdirMs.push_back(readdirLoop(dir.constData(), entries));
    }
    auto print = [](const char* key, const std::vector<double>& values) {
        std::printf("%s=", key);
        for (size_t i = 0; i < values.size(); ++i)
            std::printf("%s%.1f", i ? "," : "", values[i]);
        std::printf(" ");
    };
    print("list_ms", listMs);
    print("readdir_ms", readdirMs);
    std::printf("listed=%d entries=%zu\n", list->ListCount(), entries);
    return 0;
}

int makeFiles(const std::string& dir, long count)
{
    static const char* const matching[] = {".mp3", ".wav", ".jpg", ".avi", ".MP3", ".mpeg"};
    static const char* const other[] = {".txt", ".dat", ".mp3.part", ".flac", ".log", ".ogg"};
    for (long n = 0; n < count; ++n) {
        const char* ext = n % 2 ? other[(n / 2) % 6] : matching[(n / 2) % 6];
        const std::string path = dir + "/track " + std::to_string(n) + ext;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        close(fd);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "mkfiles" && argc == 4)
        return makeFiles(argv[2], std::atol(argv[3]));
    if (mode == "mkmidi" && argc == 4)
        return makeMidi(argv[2], std::atof(argv[3]));

    QApplication app(argc, argv);
    // libmpv reads numbers the C way and refuses to start otherwise.
    std::setlocale(LC_NUMERIC, "C");
    if ((mode == "click" || mode == "click-split") && argc >= 4)
        return clickBench(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 4,
                          mode == "click-split");
    if (mode == "click-after-use" && argc >= 5)
        return clickBench(argv[2], argv[3], 0, false, std::atoi(argv[4]));
    if (mode == "click-midi" && argc >= 5)
        return midiBench(argv[2], argv[3], argv[4], argc > 5 ? std::atoi(argv[5]) : 4, 0);
    if (mode == "click-midi-first" && argc >= 4)
        return midiBench(QByteArray(), argv[2], QByteArray(), 0, std::atoi(argv[3]));
    if ((mode == "soak" || mode == "switch") && argc >= 4) {
        QList<QByteArray> files;
        for (int i = 3; i < argc; ++i)
            files << QByteArray(argv[i]);
        return soakBench(std::atoi(argv[2]), files,
                         mode == "soak" ? media::psStopped : media::psPlaying);
    }
    if (mode == "filelist" && argc >= 3)
        return fileListBench(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
    std::fprintf(stderr, "usage: bench-parts click|click-split FILE1 FILE2 [WARM_RUNS] | "
                         "click-after-use FILE1 FILE2 MS |"
                         " click-midi QUIET MIDI1 MIDI2 [WARM_RUNS] | click-midi-first MIDI MS |"
                         " mkmidi FILE SECONDS |"
                         " filelist DIR [RUNS] | soak|switch N FILE... |"
                         " mkfiles DIR COUNT\n");
    return 2;
}
