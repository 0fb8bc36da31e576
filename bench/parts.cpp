// bench-parts: times two parts of the player on their own.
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

#include <clocale>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <string>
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
    window.setWindowTitle(QStringLiteral("bench-parts"));
    window.resize(615, 459);
    auto* player = new media::PlayerControl(&window, Form1::playerStartupBlock());
    player->setGeometry(248, 88, 369, 369);
    window.show();
    settle(300);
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
    window.setWindowTitle(QStringLiteral("bench-parts"));
    window.resize(615, 459);
    auto* player = new media::PlayerControl(&window, Form1::playerStartupBlock());
    player->setGeometry(248, 88, 369, 369);
    window.show();
    settle(300);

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

    QApplication app(argc, argv);
    // libmpv reads numbers the C way and refuses to start otherwise.
    std::setlocale(LC_NUMERIC, "C");
    if ((mode == "click" || mode == "click-split") && argc >= 4)
        return clickBench(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 4,
                          mode == "click-split");
    if (mode == "click-after-use" && argc >= 5)
        return clickBench(argv[2], argv[3], 0, false, std::atoi(argv[4]));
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
                         " filelist DIR [RUNS] | soak|switch N FILE... |"
                         " mkfiles DIR COUNT\n");
    return 2;
}
