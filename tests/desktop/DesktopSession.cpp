/*
 * Supports the desktop test programs. It joins a session described by an env file and runs helper
 * tools with captured output and a deadline. It finds and inspects windows through xprop, xdotool
 * and xwininfo, and drives the player as a child process. Every child is forked through
 * dieWithParent, so none outlives the test. For sound checks, parecord writes raw 16-bit mono into
 * a file that stop() turns into float samples; rms, toneAmplitude and toneTimeline/toneSegments
 * then find which candidate tone sounds in each fixed window of time.
 */
#include "DesktopSession.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace desk
{

// ---- The session --------------------------------------------------------------------------

bool loadSession()
{
    const std::string file = env("KTQ_DESKTOP_ENV");
    std::ifstream in(file);
    if (file.empty() || !in) {
        std::cerr << "desktop test: no desktop session (env file '" << file
                  << "' missing); run it through ctest (ctest -L desktop), whose fixture starts "
                     "the session\n";
        return false;
    }
    std::string line;
    // Each line is split at its first '=', so a value may itself hold '='. Lines with no '=', or
    // starting with one, are skipped, and existing variables are overwritten. WAYLAND_DISPLAY is
    // then removed whether or not the file set it, so children started later see no Wayland
    // display.
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        ::setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
    }
    ::unsetenv("WAYLAND_DISPLAY");
    return true;
}

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

fs::path artifactsDir()
{
    fs::path base = env("KTQ_DESKTOP_ARTIFACTS");
    if (base.empty())
        base = fs::temp_directory_path() / "ktq-desktop-artifacts";
    std::error_code ec;
    // The folder is named after the running executable, read from /proc/self/exe, and falls back
    // to "desktop" if that link cannot be read. The folder is created on every call, and
    // create_directories throws if that fails.
    std::string program = fs::read_symlink("/proc/self/exe", ec).filename().string();
    if (program.empty())
        program = "desktop";
    const fs::path dir = base / program;
    fs::create_directories(dir);
    return dir;
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
    // writable buffer, which is why the string's own data() is passed.
    std::string pattern = (fs::temp_directory_path() / "ktq-desktop-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Errors are swallowed so the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// ---- Commands -----------------------------------------------------------------------------

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace
{

// The pointers point into the strings of args, so the result is usable only while args lives
// unchanged. The trailing nullptr ends the list, as exec requires.
std::vector<char*> argvOf(const std::vector<std::string>& args)
{
    std::vector<char*> out;
    for (const auto& a : args)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// In a child between fork and exec: it dies with the test program.
void dieWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will ever come; getppid then
    // differs and the child exits at once.
    if (::getppid() != parent)
        ::_exit(127);
}

} // namespace

RunResult run(const std::vector<std::string>& argv, double timeoutSeconds)
{
    RunResult result;
    int out[2], err[2];
    // Both pipes are close-on-exec. dup2 onto 1 and 2 makes copies without that flag, so only
    // those two ends survive into the program.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return result;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        dieWithParent(parent);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        auto args = argvOf(argv);
        ::execvp(args[0], args.data());
        // This runs only when exec fails; the message goes into the err pipe and the caller sees
        // exit code 127.
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has already closed its write ends, which is what lets reads reach end of file
    // once the child closes its own. On a fork failure the read ends are closed as well, and the
    // empty result is returned.
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    // Both streams are drained together, so a child that fills one pipe does not block while only
    // the other is being read.
    const auto end = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        // Each poll waits for the time left, but no more than 200 ms. Once the deadline passes,
        // the child is killed and the output read so far is kept; for example, a silent child
        // under a 10 s timeout goes through about fifty polls.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // An interrupted poll just loops again; any other poll error ends reading.
        if (::poll(fds, 2, int(std::min<long long>(left.count(), 200))) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR count as readable, so a closed pipe is read, returns 0 and is
            // closed. Descriptors already set to -1 are skipped.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    // The child is reaped whether it was killed or not. exitCode is set only when the child exited
    // normally within the deadline.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!killed && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// ---- Windows ------------------------------------------------------------------------------

namespace
{

// Formats the id in hex with a 0x prefix, for example 41943041 becomes 0x2800001.
std::string hex(WindowId w)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", w);
    return buf;
}

// Undoes xprop's quoting of a text value: \" \\ and \ooo octal escapes.
std::string unquote(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        // A backslash that is the last character is kept as it is. After a backslash, up to three
        // octal digits make one byte, so \101 gives 'A'; i steps back once because the for loop
        // advances it again. \n gives a newline, and any other character stands for itself.
        const char c = s[++i];
        if (c >= '0' && c <= '7') {
            int v = 0, k = 0;
            while (k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
                v = v * 8 + (s[i++] - '0');
                ++k;
            }
            --i;
            out += char(v);
        } else if (c == 'n') {
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> textProperty(WindowId window, const char* property)
{
    // -notype: `NAME = "text"`; the text ends at the line's last quote.
    const RunResult r = run({"xprop", "-id", hex(window), "-notype", property});
    if (!r.ok())
        return std::nullopt;
    // The text runs from just after the first `= "` to the last quote in the output, so quotes
    // inside the value are kept. A failed run, or output missing either mark, gives no value.
    const auto open = r.out.find("= \"");
    const auto close = r.out.rfind('"');
    if (open == std::string::npos || close == std::string::npos || close < open + 3)
        return std::nullopt;
    return unquote(r.out.substr(open + 3, close - open - 3));
}

} // namespace

// Window 0 has no title. _NET_WM_NAME is asked first, and WM_NAME only when that gives nothing.
std::optional<std::string> windowTitle(WindowId window)
{
    if (window == 0)
        return std::nullopt;
    if (auto t = textProperty(window, "_NET_WM_NAME"))
        return t;
    return textProperty(window, "WM_NAME");
}

std::vector<WindowId> visibleWindowsOf(pid_t pid)
{
    std::vector<WindowId> out;
    // xdotool prints one decimal id per line. A failed search leaves the output empty, giving an
    // empty list, and stoul throws on a line that is not a number.
    const RunResult r = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            out.push_back(std::stoul(line));
    return out;
}

bool isViewable(WindowId window)
{
    const RunResult r = run({"xwininfo", "-id", hex(window)});
    // Only the IsViewable map state counts, so a window that is mapped but has an unmapped
    // ancestor does not count.
    return r.ok() && r.out.find("Map State: IsViewable") != std::string::npos;
}

void clickInWindow(WindowId window, int x, int y, int button)
{
    // --window makes x and y relative to the window. The click goes wherever the pointer is, 0.1 s
    // after the move.
    run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
         std::to_string(y)});
    sleepFor(0.1);
    run({"xdotool", "click", std::to_string(button)});
}

bool screenshot(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    // ImageMagick's import grabs the root window, which is the whole screen, and is given 20 s.
    return run({"import", "-window", "root", file.string()}, 20.0).ok();
}

// ---- The player ---------------------------------------------------------------------------

Player::Player(const fs::path& folder, const std::string& logName)
{
    // The player's path comes from KTQ_PLAYER. The child starts it in `folder`, with stdin from
    // /dev/null and stdout and stderr going into a truncated log file in the artifacts folder.
    const std::string program = env("KTQ_PLAYER");
    if (program.empty())
        throw std::runtime_error("KTQ_PLAYER is not set");
    log_ = artifactsDir() / logName;
    const int logFd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        dieWithParent(parent);
        // Exit code 126 means the folder could not be entered, 127 that the program could not be
        // started. If the log did not open, the child keeps the test's own output.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        const std::vector<std::string> argv = {program};
        auto args = argvOf(argv);
        ::execv(args[0], args.data());
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    if (logFd >= 0)
        ::close(logFd);
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
}

Player::~Player()
{
    terminate();
}

// A pid of zero or less means already reaped or never started. With WNOHANG, waitpid returns 0
// while the child runs, so nothing changes then.
void Player::reap(bool block)
{
    if (pid_ <= 0)
        return;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
        if (WIFEXITED(status))
            exitCode_ = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            termSignal_ = WTERMSIG(status);
        pid_ = -pid_; // remembered, but no longer ours to signal
    }
}

bool Player::running()
{
    reap(false);
    return pid_ > 0;
}

// Sends SIGTERM first. If the player is still running after graceSeconds it gets SIGKILL and a
// blocking wait, so the child has been reaped either way when this returns.
void Player::terminate(double graceSeconds)
{
    if (!running())
        return;
    ::kill(pid_, SIGTERM);
    if (!waitUntil([&] { return !running(); }, graceSeconds)) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

std::string Player::log() const
{
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

WindowId Player::mainWindow(double timeoutSeconds)
{
    if (window_ != 0)
        return window_;
    // After reaping, pid_ holds the negated pid, so its absolute value is used for the search.
    const pid_t pid = pid_ > 0 ? pid_ : -pid_;
    // The window found is cached in window_, and shownAt_ notes when it was found. The wait also
    // ends when the player exits; on timeout, window_ stays 0.
    waitUntil(
        [&] {
            for (WindowId w : visibleWindowsOf(pid)) {
                const auto t = windowTitle(w);
                // rfind from position 0 only tests whether the title starts with the prefix.
                if (t && t->rfind("Vorendal", 0) == 0) {
                    window_ = w;
                    shownAt_ = Clock::now();
                    return true;
                }
            }
            return !running();
        },
        timeoutSeconds);
    return window_;
}

bool Player::waitForTitle(const std::string& text, double timeoutSeconds)
{
    return waitUntil([&] { return title() == text; }, timeoutSeconds);
}

// ---- Sound --------------------------------------------------------------------------------

Recorder::Recorder()
{
    // The counter gives each recorder in the process its own file name, and any leftover file with
    // that name is removed first.
    static int count = 0;
    file_ = artifactsDir() / ("recording-" + std::to_string(++count) + ".raw");
    fs::remove(file_);
    const std::string monitor = env("KTQ_PULSE_MONITOR");
    // Raw signed 16-bit little-endian mono at 44100 Hz, which is what stop() decodes. The source
    // is the KTQ_PULSE_MONITOR device, or the default monitor if that is unset.
    const std::vector<std::string> argv = {"parecord",
                                           "--raw",
                                           "--format=s16le",
                                           "--rate=44100",
                                           "--channels=1",
                                           "--latency-msec=20",
                                           "--device=" +
                                               (monitor.empty() ? "@DEFAULT_MONITOR@" : monitor),
                                           file_.string()};
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        dieWithParent(parent);
        auto args = argvOf(argv);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // The first data takes up to two seconds to arrive from an idle sink; from then on the
    // recording keeps pace with the clock. Its time zero is when its first sample was taken.
    started_ = Clock::now();
    // Waits up to 5 s for the first bytes. One second of sound is 2 × 44100 bytes, so a file of
    // 17640 bytes means 0.2 s is already recorded, and started_ is moved back by that much.
    std::uintmax_t size = 0;
    waitUntil(
        [&] {
            std::error_code ec;
            size = fs::file_size(file_, ec);
            return !ec && size > 0;
        },
        5.0);
    started_ = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(double(size) / (2 * 44100)));
}

Recorder::~Recorder()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Seconds from the first sample to moment, usable as an offset into the recording; negative for a
// moment before the recording started.
double Recorder::at(Clock::time_point moment) const
{
    return std::chrono::duration<double>(moment - started_).count();
}

Recording Recorder::stop()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGINT); // parecord flushes what it has and ends
        int status = 0;
        bool gone = false;
        // Up to 60 tries 0.05 s apart, about 3 s, before falling back to SIGKILL.
        for (int i = 0; i < 60 && !gone; ++i) {
            gone = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!gone)
                sleepFor(0.05);
        }
        if (!gone) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    Recording sound;
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sound.samples.reserve(bytes.size() / 2);
    // Two bytes per sample, little-endian; an odd trailing byte is dropped. -32768 maps to -1.0,
    // and 32767 to just under 1.0.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto v = std::int16_t(std::uint16_t(std::uint8_t(bytes[i])) |
                                    std::uint16_t(std::uint8_t(bytes[i + 1])) << 8);
        sound.samples.push_back(float(v) / 32768.0f);
    }
    fs::remove(file_); // writeWav() keeps what a test wants to keep
    return sound;
}

namespace
{

void put16(std::ostream& o, unsigned v)
{
    o.put(char(v & 0xff));
    o.put(char((v >> 8) & 0xff));
}
void put32(std::ostream& o, unsigned long v)
{
    put16(o, unsigned(v & 0xffff));
    put16(o, unsigned((v >> 16) & 0xffff));
}

void writePcm16(const fs::path& file, int rate, int channels, const std::vector<std::int16_t>& pcm)
{
    std::ofstream o(file, std::ios::binary);
    // The data chunk size in bytes. The RIFF size, 36 + data, counts what follows its own field:
    // the 4-byte WAVE tag, the 24-byte fmt chunk and the 8-byte data header.
    const unsigned long data = pcm.size() * 2;
    o.write("RIFF", 4);
    put32(o, 36 + data);
    o.write("WAVEfmt ", 8);
    put32(o, 16);
    put16(o, 1); // PCM
    put16(o, unsigned(channels));
    put32(o, static_cast<unsigned long>(rate));
    // Byte rate and block align; for example, 44100 Hz stereo gives 176400 bytes per second and 4
    // bytes per frame.
    put32(o, static_cast<unsigned long>(rate) * unsigned(channels) * 2);
    put16(o, unsigned(channels) * 2);
    put16(o, 16);
    o.write("data", 4);
    put32(o, data);
    for (std::int16_t s : pcm)
        put16(o, std::uint16_t(s));
}

} // namespace

void writeToneWav(const fs::path& file, double frequency, double seconds, double amplitude,
                  int rate, int channels)
{
    // Fades in and out linearly over 5 ms, which is 220.5 frames at 44100 Hz. The envelope is the
    // smallest of 1 and the distances from each end, measured in fade lengths. Each channel gets
    // the same value.
    const long frames = std::lround(seconds * rate);
    const double fade = 0.005 * rate;
    std::vector<std::int16_t> pcm;
    pcm.reserve(size_t(frames) * size_t(channels));
    for (long i = 0; i < frames; ++i) {
        const double envelope = std::min({1.0, i / fade, (frames - 1 - i) / fade});
        const double v = amplitude * envelope * std::sin(2 * M_PI * frequency * i / rate);
        for (int c = 0; c < channels; ++c)
            pcm.push_back(std::int16_t(std::lround(v * 32767)));
    }
    writePcm16(file, rate, channels, pcm);
}

void writeWav(const fs::path& file, const Recording& sound)
{
    std::vector<std::int16_t> pcm;
    pcm.reserve(sound.samples.size());
    // Samples are clamped to [-1, 1] before scaling, so louder ones saturate instead of wrapping
    // around in int16.
    for (float s : sound.samples)
        pcm.push_back(std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767)));
    writePcm16(file, sound.rate, 1, pcm);
}

namespace
{

// Times in seconds become sample indexes, floored and clamped to [0, size], with the end
// exclusive; at 44100 Hz, 0.5 to 1.0 s gives samples 22050 to 44100.
std::pair<size_t, size_t> span(const Recording& sound, double from, double to)
{
    const auto clampIndex = [&](double t) {
        return size_t(
            std::clamp<double>(std::floor(t * sound.rate), 0, double(sound.samples.size())));
    };
    return {clampIndex(from), clampIndex(to)};
}

} // namespace

double rms(const Recording& sound, double from, double to)
{
    // Root mean square over the span; an empty or reversed span gives 0.
    const auto [a, b] = span(sound, from, to);
    if (b <= a)
        return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(sound.samples[i]) * sound.samples[i];
    return std::sqrt(sum / double(b - a));
}

double toneAmplitude(const Recording& sound, double frequency, double from, double to)
{
    const auto [a, b] = span(sound, from, to);
    if (b <= a)
        return 0;
    // Goertzel's recurrence for one frequency. The final power is the squared magnitude of that
    // frequency's bin, and 2·sqrt(power)/N turns it into a sine's peak amplitude, about 0.5 for a
    // tone of peak 0.5 filling the span. power is floored at 0 to absorb rounding.
    const double w = 2 * M_PI * frequency / sound.rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = a; i < b; ++i) {
        const double s0 = sound.samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(b - a);
}

std::vector<double> toneTimeline(const Recording& sound, const std::vector<double>& candidates,
                                 double window, double threshold)
{
    std::vector<double> out;
    // Windows start at 0 and do not overlap. A trailing part shorter than a window is not
    // examined, and the 1e-9 allows for summed window lengths that fall just short. The loudest
    // candidate wins, and on a tie the earlier one stays.
    for (double t = 0; t + window <= sound.seconds() + 1e-9; t += window) {
        double best = 0, bestAmp = 0;
        for (double f : candidates) {
            const double a = toneAmplitude(sound, f, t, t + window);
            if (a > bestAmp) {
                bestAmp = a;
                best = f;
            }
        }
        // A pure tone of peak A has RMS A/sqrt(2); most of the window's energy must be this tone.
        const double total = rms(sound, t, t + window);
        // For example, a peak of 0.3 has an RMS of about 0.212, so it counts only when the
        // window's total RMS is under about 0.303. Windows with no dominant tone get 0.
        const bool dominant = bestAmp > threshold && bestAmp / std::sqrt(2.0) > 0.7 * total;
        out.push_back(dominant ? best : 0);
    }
    return out;
}

std::vector<ToneSegment> toneSegments(const Recording& sound, const std::vector<double>& candidates,
                                      double window, double threshold, double minSeconds)
{
    std::vector<double> line = toneTimeline(sound, candidates, window, threshold);
    // Bridge single windows that break a run of one tone (a window across a tone's edge).
    for (size_t i = 1; i + 1 < line.size(); ++i)
        if (line[i] != line[i - 1] && line[i - 1] == line[i + 1] && line[i - 1] != 0)
            line[i] = line[i - 1];
    std::vector<ToneSegment> out;
    // Runs of equal values become segments. Silent runs and runs shorter than minSeconds are
    // dropped; with 0.05 s windows and minSeconds of 0.2, a tone needs 4 windows. Start and end
    // fall on window boundaries.
    for (size_t i = 0; i < line.size();) {
        size_t j = i;
        while (j < line.size() && line[j] == line[i])
            ++j;
        if (line[i] != 0 && (j - i) * window >= minSeconds - 1e-9)
            out.push_back({line[i], i * window, j * window});
        i = j;
    }
    return out;
}

std::string describe(const std::vector<ToneSegment>& segments)
{
    if (segments.empty())
        return "(no tone)";
    std::string out;
    char buf[96];
    for (const auto& s : segments) {
        // Frequencies print with no decimals and times with two, joined by commas, for example
        // "440 Hz 0.50-1.20 s, 880 Hz 1.20-1.60 s".
        std::snprintf(buf, sizeof buf, "%s%.0f Hz %.2f-%.2f s", out.empty() ? "" : ", ",
                      s.frequency, s.start, s.end);
        out += buf;
    }
    return out;
}

} // namespace desk
