// bench-session: starts a program on an X display and measures what a user of it pays for.
//
//   bench-session [options] -- program [arguments...]
//
// It watches the root window for the first top-level window that is mapped after the start (run
// it on a private X server without a window manager, so that the program's own window is a
// direct child of the root), then optionally clicks into that window, reads the resident memory
// and the CPU time of the program and its descendants, counts the sound streams of the sound
// server, looks for a library in the program's address space, and finally ends the program.
//
// Options:
//   --uid N, --gid N     run the program as this user and group (the tool itself may be root)
//   --cwd DIR            start the program in DIR
//   --log FILE           the program's standard output and error go to FILE (else /dev/null)
//   --timeout-ms N       how long to wait for the window (default 15000)
//   --click X,Y          after the window maps and --click-delay-ms passed, click there (window
//                        coordinates) with xdotool
//   --click-delay-ms N   default 1000
//   --rss-at-ms N        read the resident memory N ms after the window mapped (or after the click)
//   --cpu-ms N           then add up the CPU time spent over the next N ms
//   --audio-check        at the end of the CPU span, count the sound server's playback streams
//                        (pactl list short sink-inputs)
//   --lib-check TEXT     at the memory reading, report whether a mapped file's path contains TEXT
//                        (may repeat)
//   --smaps-top N        at the memory reading, print the N mappings with most resident memory
//                        to standard error
//   --threads            after the CPU span, print the CPU time of the program's threads over the
//                        span (by thread name, threads alive at both ends) to standard error
//
// Output (standard output, one line): key=value pairs, e.g.
//   map_ms=61.2 window=0x200007 name="Audacious" rss_mib=38.4 cpu_ms=3.1 audio_streams=1

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void die(const std::string& message)
{
    std::fprintf(stderr, "bench-session: %s\n", message.c_str());
    std::exit(2);
}

// The parent of every process, from /proc/<pid>/stat.
std::map<pid_t, pid_t> parents()
{
    std::map<pid_t, pid_t> result;
    DIR* proc = opendir("/proc");
    if (!proc)
        return result;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        long ppid = 0;
        rest >> state >> ppid;
        result[static_cast<pid_t>(pid)] = static_cast<pid_t>(ppid);
    }
    closedir(proc);
    return result;
}

// `root` and all its living descendants.
std::vector<pid_t> processTree(pid_t root)
{
    const auto parentOf = parents();
    std::set<pid_t> tree{root};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& [pid, ppid] : parentOf)
            if (tree.count(ppid) && !tree.count(pid)) {
                tree.insert(pid);
                grew = true;
            }
    }
    return {tree.begin(), tree.end()};
}

long statusKb(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return 0;
}

double rssMib(const std::vector<pid_t>& tree)
{
    long kb = 0;
    for (pid_t pid : tree)
        kb += statusKb(pid, "VmRSS");
    return kb / 1024.0;
}

// CPU time (user + system, all threads, also those that ended) of each process, in ms. The
// process CPU clock has nanosecond resolution, unlike the clock ticks of /proc/<pid>/stat.
std::map<pid_t, double> cpuMs(const std::vector<pid_t>& tree)
{
    std::map<pid_t, double> result;
    for (pid_t pid : tree) {
        clockid_t clock;
        timespec ts{};
        if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &ts) == 0)
            result[pid] = ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }
    return result;
}

// CPU time in ms of each living thread of `pid`, by thread id, with the thread names.
std::map<std::string, double> threadCpuMs(pid_t pid, std::map<std::string, std::string>& names)
{
    std::map<std::string, double> result;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(base.c_str());
    if (!tasks)
        return result;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream schedstat(base + "/" + entry->d_name + "/schedstat");
        std::ifstream comm(base + "/" + entry->d_name + "/comm");
        double ns = 0;
        std::string name;
        if (!(schedstat >> ns))
            continue;
        std::getline(comm, name);
        result[entry->d_name] = ns / 1e6;
        names[entry->d_name] = name;
    }
    closedir(tasks);
    return result;
}

// Resident memory by mapped file ("[anon]" for anonymous memory), largest first.
std::vector<std::pair<long, std::string>> smapsByFile(pid_t pid)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> kbByFile;
    std::string line, current = "[anon]";
    while (std::getline(smaps, line)) {
        if (line.empty())
            continue;
        const bool header = std::isxdigit(static_cast<unsigned char>(line[0])) &&
                            line.find('-') != std::string::npos && line.find(':') > 12;
        if (header) {
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode, path;
            fields >> range >> perms >> offset >> dev >> inode;
            std::getline(fields, path);
            path.erase(0, path.find_first_not_of(' '));
            current = path.empty() ? "[anon]" : path;
        } else if (line.compare(0, 4, "Rss:") == 0) {
            kbByFile[current] += std::atol(line.c_str() + 4);
        }
    }
    std::vector<std::pair<long, std::string>> result;
    for (const auto& [file, kb] : kbByFile)
        result.emplace_back(kb, file);
    std::sort(result.rbegin(), result.rend());
    return result;
}

bool mapsContain(const std::vector<pid_t>& tree, const std::string& text)
{
    for (pid_t pid : tree) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find(text) != std::string::npos)
                return true;
    }
    return false;
}

int runAndWait(const std::vector<std::string>& argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int countAudioStreams()
{
    FILE* out = popen("pactl list short sink-inputs 2>/dev/null", "r");
    if (!out)
        return -1;
    int lines = 0;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, out))
        ++lines;
    pclose(out);
    return lines;
}

void sleepMs(double ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

// The program's process group, for a signal that ends the tool early.
volatile sig_atomic_t programGroup = 0;

void onSignal(int signal)
{
    if (programGroup > 0)
        kill(-programGroup, SIGKILL);
    _exit(128 + signal);
}

void endProgram(pid_t pid)
{
    // The program leads its own process group; end the whole group, then reap the leader.
    kill(-pid, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            kill(-pid, SIGKILL); // helpers it left behind
            return;
        }
        sleepMs(50);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    long uid = -1, gid = -1;
    std::string cwd, log = "/dev/null";
    double timeoutMs = 15000, clickDelayMs = 1000, rssAtMs = -1, cpuSpanMs = 0;
    int clickX = -1, clickY = -1, smapsTop = 0;
    bool audioCheck = false, threads = false;
    std::vector<std::string> libChecks;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                die("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--")
            break;
        else if (arg == "--uid")
            uid = std::stol(value());
        else if (arg == "--gid")
            gid = std::stol(value());
        else if (arg == "--cwd")
            cwd = value();
        else if (arg == "--log")
            log = value();
        else if (arg == "--timeout-ms")
            timeoutMs = std::stod(value());
        else if (arg == "--click") {
            const std::string xy = value();
            if (std::sscanf(xy.c_str(), "%d,%d", &clickX, &clickY) != 2)
                die("--click wants X,Y");
        } else if (arg == "--click-delay-ms")
            clickDelayMs = std::stod(value());
        else if (arg == "--rss-at-ms")
            rssAtMs = std::stod(value());
        else if (arg == "--cpu-ms")
            cpuSpanMs = std::stod(value());
        else if (arg == "--threads")
            threads = true;
        else if (arg == "--audio-check")
            audioCheck = true;
        else if (arg == "--lib-check")
            libChecks.push_back(value());
        else if (arg == "--smaps-top")
            smapsTop = std::stoi(value());
        else
            die("unknown option " + arg);
    }
    if (i + 1 >= argc)
        die("usage: bench-session [options] -- program [arguments...]");
    char** program = argv + i + 1;

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        die("cannot open the X display");
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        die("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        close(ConnectionNumber(display));
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        if (gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(gid)) != 0))
            _exit(126);
        if (uid >= 0 && setuid(static_cast<uid_t>(uid)) != 0)
            _exit(126);
        execvp(program[0], program);
        _exit(127);
    }
    setpgid(pid, pid);
    programGroup = pid;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    if (logFd >= 0)
        close(logFd);

    // The first top-level window mapped after the start. Windows that bypass the window manager
    // (menus, tooltips, splash-free drag images) are not the program's window.
    Window window = 0;
    double mapMs = -1;
    while (!window) {
        const double left = timeoutMs - msSince(start);
        if (left <= 0)
            break;
        if (!XPending(display)) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::min(left, 100.0)) + 1);
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::printf("error=\"program ended before it showed a window\"\n");
                return 1;
            }
            if (!XPending(display))
                continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
            mapMs = msSince(start);
            window = event.xmap.window;
        }
    }
    if (!window) {
        endProgram(pid);
        std::printf("error=\"no window within %.0f ms\"\n", timeoutMs);
        return 1;
    }
    const Clock::time_point mapped = Clock::now();

    std::string name;
    char* wmName = nullptr;
    if (XFetchName(display, window, &wmName) && wmName) {
        name = wmName;
        XFree(wmName);
    }
    std::replace(name.begin(), name.end(), '"', '\'');
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    std::printf("map_ms=%.1f window=0x%lx size=%dx%d name=\"%s\"", mapMs, window, attributes.width,
                attributes.height, name.c_str());

    Clock::time_point reference = mapped;
    if (clickX >= 0) {
        sleepMs(clickDelayMs - msSince(mapped));
        char wid[32];
        std::snprintf(wid, sizeof wid, "%lu", window);
        const int rc = runAndWait({"xdotool", "mousemove", "--sync", "--window", wid,
                                   std::to_string(clickX), std::to_string(clickY), "click", "1"});
        std::printf(" click=%s", rc == 0 ? "ok" : "failed");
        reference = Clock::now();
    }

    if (rssAtMs >= 0) {
        sleepMs(rssAtMs - msSince(reference));
        const auto tree = processTree(pid);
        std::printf(" rss_mib=%.1f processes=%zu", rssMib(tree), tree.size());
        for (const auto& text : libChecks)
            std::printf(" mapped[%s]=%s", text.c_str(), mapsContain(tree, text) ? "yes" : "no");
        if (smapsTop > 0) {
            const auto byFile = smapsByFile(pid);
            std::fprintf(stderr, "resident memory by mapping of %s (pid %d):\n", program[0], pid);
            for (int n = 0; n < smapsTop && n < static_cast<int>(byFile.size()); ++n)
                std::fprintf(stderr, "  %8.1f MiB  %s\n", byFile[n].first / 1024.0,
                             byFile[n].second.c_str());
        }
    }

    if (cpuSpanMs > 0) {
        std::map<std::string, std::string> names;
        const auto threadsBefore = threadCpuMs(pid, names);
        const auto before = cpuMs(processTree(pid));
        sleepMs(cpuSpanMs);
        if (threads) {
            std::map<std::string, double> byName;
            for (const auto& [tid, ms] : threadCpuMs(pid, names)) {
                const auto was = threadsBefore.find(tid);
                if (was != threadsBefore.end())
                    byName[names[tid]] += ms - was->second;
            }
            std::vector<std::pair<double, std::string>> sorted;
            for (const auto& [name, ms] : byName)
                sorted.emplace_back(ms, name);
            std::sort(sorted.rbegin(), sorted.rend());
            std::fprintf(stderr, "CPU by thread of %s over %.0f ms:", program[0], cpuSpanMs);
            for (const auto& [ms, name] : sorted)
                if (ms >= 0.5)
                    std::fprintf(stderr, " %s=%.0f", name.c_str(), ms);
            std::fprintf(stderr, "\n");
        }
        const auto tree = processTree(pid);
        const auto after = cpuMs(tree);
        double spent = 0;
        for (const auto& [p, ms] : after) {
            const auto was = before.find(p);
            spent += ms - (was == before.end() ? 0.0 : was->second);
        }
        std::printf(" cpu_ms=%.1f", spent);
        if (audioCheck)
            std::printf(" audio_streams=%d", countAudioStreams());
    }
    std::printf("\n");
    std::fflush(stdout);

    endProgram(pid);
    XCloseDisplay(display);
    return 0;
}
