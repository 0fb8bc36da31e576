#include "media/mpv/MidiStream.h"

#include "media/mpv/MidiFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fluidsynth.h>
#include <memory>
#include <mpv/client.h>
#include <mpv/stream_cb.h>
#include <mutex>
#include <strings.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace media::mpv::midi
{

namespace
{

static_assert(std::endian::native == std::endian::little, "the WAV stream is written as it lies");

constexpr char kProtocol[] = "ktq-midi";
constexpr char kPrefix[] = "ktq-midi://";

// The sound served: 32-bit float stereo, as libmpv's decoders give it for most other media, so
// that the sound output carries on without being set up anew between such files and MIDI.
constexpr int kRate = 44100;
constexpr std::uint64_t kFrameBytes = 2 * sizeof(float);
constexpr std::uint64_t kHeaderBytes = 44;
// Frames synthesized at a time (about 46 ms).
constexpr std::uint64_t kBlockFrames = 2048;
// After the last event the sound goes on this long, so that the last notes die away.
constexpr double kReleaseSeconds = 0.5;
// Larger files are not read (a long piece of music takes a few hundred KiB).
constexpr long kLargestFile = 64L << 20;
// FluidSynth's own gain, 0.2, leaves a General MIDI piece far quieter than other media.
constexpr double kGain = 0.5;

// Where Debian puts General MIDI SoundFonts: first the one the system chose (an alternative that
// points to the preferred installed font), then the fonts of the packages by name.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// libfluidsynth's functions, found at run time.
struct Fluid {
    decltype(&::new_fluid_settings) newSettings;
    decltype(&::delete_fluid_settings) deleteSettings;
    decltype(&::fluid_settings_setint) setInt;
    decltype(&::fluid_settings_setnum) setNum;
    decltype(&::new_fluid_synth) newSynth;
    decltype(&::delete_fluid_synth) deleteSynth;
    decltype(&::fluid_synth_sfload) sfload;
    decltype(&::fluid_synth_system_reset) systemReset;
    decltype(&::fluid_synth_noteon) noteOn;
    decltype(&::fluid_synth_noteoff) noteOff;
    decltype(&::fluid_synth_key_pressure) keyPressure;
    decltype(&::fluid_synth_cc) controlChange;
    decltype(&::fluid_synth_program_change) programChange;
    decltype(&::fluid_synth_channel_pressure) channelPressure;
    decltype(&::fluid_synth_pitch_bend) pitchBend;
    decltype(&::fluid_synth_sysex) sysex;
    decltype(&::fluid_synth_write_float) writeFloat;
    decltype(&::fluid_set_log_function) setLogFunction;
};

template <class F> bool resolve(void* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(::dlsym(library, name));
    return out != nullptr;
}

// Opens libfluidsynth the first time it is asked for; nullptr (and why) when it cannot.
const Fluid* fluid(std::string& error)
{
    static std::once_flag once;
    static Fluid api{};
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [] {
        // The library stays loaded for the life of the process.
        void* library = ::dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = ::dlerror();
            why = reason ? reason : "libfluidsynth.so.3 cannot be loaded";
            return;
        }
        Fluid f{};
        const bool all = resolve(library, "new_fluid_settings", f.newSettings) &&
                         resolve(library, "delete_fluid_settings", f.deleteSettings) &&
                         resolve(library, "fluid_settings_setint", f.setInt) &&
                         resolve(library, "fluid_settings_setnum", f.setNum) &&
                         resolve(library, "new_fluid_synth", f.newSynth) &&
                         resolve(library, "delete_fluid_synth", f.deleteSynth) &&
                         resolve(library, "fluid_synth_sfload", f.sfload) &&
                         resolve(library, "fluid_synth_system_reset", f.systemReset) &&
                         resolve(library, "fluid_synth_noteon", f.noteOn) &&
                         resolve(library, "fluid_synth_noteoff", f.noteOff) &&
                         resolve(library, "fluid_synth_key_pressure", f.keyPressure) &&
                         resolve(library, "fluid_synth_cc", f.controlChange) &&
                         resolve(library, "fluid_synth_program_change", f.programChange) &&
                         resolve(library, "fluid_synth_channel_pressure", f.channelPressure) &&
                         resolve(library, "fluid_synth_pitch_bend", f.pitchBend) &&
                         resolve(library, "fluid_synth_sysex", f.sysex) &&
                         resolve(library, "fluid_synth_write_float", f.writeFloat) &&
                         resolve(library, "fluid_set_log_function", f.setLogFunction);
        if (!all) {
            why = "libfluidsynth lacks a function this player needs";
            return;
        }
        // Its warnings and notes (a preset a file asks for that the font lacks, say) would only
        // clutter the program's output; errors still go to stderr.
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
            f.setLogFunction(level, nullptr, nullptr);
        api = f;
        loaded = true;
    });
    if (!loaded)
        error = why;
    return loaded ? &api : nullptr;
}

// A synthesizer with a General MIDI SoundFont loaded.
class Synth
{
public:
    static std::unique_ptr<Synth> make(std::string& error)
    {
        const Fluid* api = fluid(error);
        if (!api)
            return nullptr;
        const char* font = nullptr;
        for (const char* candidate : kSoundFonts) {
            if (::access(candidate, R_OK) == 0) {
                font = candidate;
                break;
            }
        }
        if (!font) {
            error = "no General MIDI SoundFont is installed (Debian package timgm6mb-soundfont)";
            return nullptr;
        }
        auto synth = std::unique_ptr<Synth>(new Synth(*api));
        fluid_settings_t* settings = synth->settings_ = api->newSettings();
        if (!settings) {
            error = "FluidSynth cannot start";
            return nullptr;
        }
        api->setNum(settings, "synth.sample-rate", kRate);
        api->setNum(settings, "synth.gain", kGain);
        // Each synthesizer serves one stream at a time, on that stream's thread.
        api->setInt(settings, "synth.threadsafe-api", 0);
        // The SoundFont's sounds are read when a piece first asks for an instrument, not all at
        // once: the first note then sounds a few tens of milliseconds sooner. Nor are they
        // locked in memory.
        api->setInt(settings, "synth.dynamic-sample-loading", 1);
        api->setInt(settings, "synth.lock-memory", 0);
        synth->synth_ = api->newSynth(settings);
        if (!synth->synth_) {
            error = "FluidSynth cannot start";
            return nullptr;
        }
        if (api->sfload(synth->synth_, font, 1) == FLUID_FAILED) {
            error = std::string("the SoundFont ") + font + " cannot be read";
            return nullptr;
        }
        return synth;
    }

    ~Synth()
    {
        if (synth_)
            api_.deleteSynth(synth_);
        if (settings_)
            api_.deleteSettings(settings_);
    }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    const Fluid& api() const { return api_; }
    fluid_synth_t* get() const { return synth_; }

private:
    explicit Synth(const Fluid& api) : api_(api) {}
    const Fluid& api_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
};

// The synthesizer kept between MIDI files: loading its SoundFont is the slow part of the first
// one. Kept for the life of the process, never destroyed at exit.
std::mutex spareMutex;
Synth* spare = nullptr;

std::unique_ptr<Synth> takeSynth(std::string& error)
{
    {
        std::lock_guard lock(spareMutex);
        if (spare)
            return std::unique_ptr<Synth>(std::exchange(spare, nullptr));
    }
    // Two streams at once (rare: a file replaced while the next opens) get a synthesizer each.
    return Synth::make(error);
}

void keepSynth(std::unique_ptr<Synth> synth)
{
    std::lock_guard lock(spareMutex);
    if (!spare)
        spare = synth.release();
}

// One MIDI file as a WAV stream. Its sound is synthesized a block at a time as libmpv reads;
// reading from elsewhere (a seek, or the start again for a loop) resets the synthesizer and
// replays the file's settings up to there (instruments, controllers, pitch bends) before
// synthesizing on from that point.
class Stream
{
public:
    Stream(Song song, std::unique_ptr<Synth> synth)
        : song_(std::move(song)), synth_(std::move(synth))
    {
        frames_ = song_.endFrame + static_cast<std::uint64_t>(kReleaseSeconds * kRate);
        const std::uint64_t dataBytes = frames_ * kFrameBytes;
        size_ = static_cast<std::int64_t>(kHeaderBytes + dataBytes);
        writeHeader(static_cast<std::uint32_t>(dataBytes));
        block_.resize(kBlockFrames * 2);
    }
    ~Stream() { keepSynth(std::move(synth_)); }

    std::int64_t read(char* out, std::uint64_t bytes)
    {
        if (pos_ >= size_ || bytes == 0)
            return 0;
        if (pos_ < static_cast<std::int64_t>(kHeaderBytes)) {
            const auto count = std::min<std::uint64_t>(bytes, kHeaderBytes - pos_);
            std::memcpy(out, header_.data() + pos_, count);
            pos_ += count;
            return static_cast<std::int64_t>(count);
        }
        const std::uint64_t offset = pos_ - kHeaderBytes;
        const std::uint64_t blockBytes = kBlockFrames * kFrameBytes;
        const std::uint64_t block = offset / blockBytes;
        if (block != blockIndex_)
            render(block);
        const std::uint64_t within = offset - block * blockBytes;
        const std::uint64_t count = std::min(bytes, blockFrames_ * kFrameBytes - within);
        std::memcpy(out, reinterpret_cast<const char*>(block_.data()) + within, count);
        pos_ += count;
        return static_cast<std::int64_t>(count);
    }

    std::int64_t seek(std::int64_t offset)
    {
        if (offset < 0)
            return MPV_ERROR_GENERIC;
        pos_ = offset; // the sound is made when it is read
        return offset;
    }

    std::int64_t size() const { return size_; }

private:
    void writeHeader(std::uint32_t dataBytes)
    {
        std::uint8_t* p = header_.data();
        const auto put = [&p](std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                *p++ = static_cast<std::uint8_t>(value >> (8 * i));
        };
        const auto tag = [&p](const char* text) {
            std::memcpy(p, text, 4);
            p += 4;
        };
        tag("RIFF");
        put(36 + dataBytes, 4);
        tag("WAVE");
        tag("fmt ");
        put(16, 4);
        put(3, 2); // IEEE float
        put(2, 2); // stereo
        put(kRate, 4);
        put(kRate * kFrameBytes, 4);
        put(kFrameBytes, 2);
        put(32, 2);
        tag("data");
        put(dataBytes, 4);
    }

    // Synthesizes block `block` into block_.
    void render(std::uint64_t block)
    {
        const std::uint64_t start = block * kBlockFrames;
        if (start != synthFrame_)
            moveTo(start);
        const std::uint64_t count = std::min(kBlockFrames, frames_ - std::min(frames_, start));
        const Fluid& api = synth_->api();
        const std::vector<Event>& events = song_.events;
        std::uint64_t done = 0;
        while (done < count) {
            while (next_ < events.size() && events[next_].frame <= synthFrame_)
                play(events[next_++], true);
            std::uint64_t until = start + count;
            if (next_ < events.size())
                until = std::min(until, events[next_].frame);
            const int frames = static_cast<int>(until - synthFrame_);
            const int at = static_cast<int>(done * 2);
            api.writeFloat(synth_->get(), frames, block_.data(), at, 2, block_.data(), at + 1, 2);
            done += frames;
            synthFrame_ += frames;
        }
        blockIndex_ = block;
        blockFrames_ = count;
    }

    // Puts the synthesizer in the state the file has brought it to at `frame`, without the notes.
    void moveTo(std::uint64_t frame)
    {
        synth_->api().systemReset(synth_->get());
        next_ = 0;
        while (next_ < song_.events.size() && song_.events[next_].frame < frame)
            play(song_.events[next_++], false);
        synthFrame_ = frame;
    }

    void play(const Event& event, bool notes)
    {
        const Fluid& api = synth_->api();
        fluid_synth_t* synth = synth_->get();
        const int channel = event.channel();
        switch (event.kind()) {
        case 0x80:
            if (notes)
                api.noteOff(synth, channel, event.data1);
            return;
        case 0x90:
            if (!notes)
                return;
            if (event.data2 == 0)
                api.noteOff(synth, channel, event.data1);
            else
                api.noteOn(synth, channel, event.data1, event.data2);
            return;
        case 0xA0:
            if (notes)
                api.keyPressure(synth, channel, event.data1, event.data2);
            return;
        case 0xB0:
            api.controlChange(synth, channel, event.data1, event.data2);
            return;
        case 0xC0:
            api.programChange(synth, channel, event.data1);
            return;
        case 0xD0:
            api.channelPressure(synth, channel, event.data1);
            return;
        case 0xE0:
            api.pitchBend(synth, channel, event.data1 | (event.data2 << 7));
            return;
        case 0xF0:
            api.sysex(synth, reinterpret_cast<const char*>(song_.sysex.data() + event.sysexOffset),
                      static_cast<int>(event.sysexLength), nullptr, nullptr, nullptr, 0);
            return;
        default:
            return;
        }
    }

    Song song_;
    std::unique_ptr<Synth> synth_;
    std::uint64_t frames_ = 0;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
    std::array<std::uint8_t, kHeaderBytes> header_{};
    std::vector<float> block_;
    std::uint64_t blockIndex_ = UINT64_MAX; // the block in block_; none at first
    std::uint64_t blockFrames_ = 0;
    std::uint64_t synthFrame_ = UINT64_MAX; // where the synthesizer is; nowhere at first
    std::size_t next_ = 0;                  // the next event to play
};

// The file's bytes, or false when it cannot be read or is too large to be a MIDI file.
bool readFile(const char* path, std::vector<std::uint8_t>& out, std::string& error)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    std::array<std::uint8_t, 65536> chunk;
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        out.insert(out.end(), chunk.data(), chunk.data() + got);
        if (out.size() > static_cast<std::size_t>(kLargestFile)) {
            std::fclose(file);
            error = "too large for a MIDI file";
            return false;
        }
    }
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        error = "read error";
    return !failed;
}

// The C callbacks of the protocol. Nothing thrown may cross them.
std::int64_t readStream(void* cookie, char* out, std::uint64_t bytes)
{
    try {
        return static_cast<Stream*>(cookie)->read(out, bytes);
    } catch (...) {
        return -1;
    }
}

std::int64_t seekStream(void* cookie, std::int64_t offset)
{
    return static_cast<Stream*>(cookie)->seek(offset);
}

std::int64_t streamSize(void* cookie)
{
    return static_cast<Stream*>(cookie)->size();
}

void closeStream(void* cookie)
{
    delete static_cast<Stream*>(cookie);
}

int openStream(void*, char* uri, mpv_stream_cb_info* info)
{
    const char* path = uri + std::strlen(kPrefix);
    std::string error;
    try {
        std::vector<std::uint8_t> bytes;
        Song song;
        if (!readFile(path, bytes, error))
            return MPV_ERROR_LOADING_FAILED;
        if (!parse(bytes.data(), bytes.size(), kRate, song, error))
            return MPV_ERROR_UNKNOWN_FORMAT;
        std::unique_ptr<Synth> synth = takeSynth(error);
        if (!synth) {
            std::fprintf(stderr, "Cannot play MIDI files: %s\n", error.c_str());
            return MPV_ERROR_LOADING_FAILED;
        }
        info->cookie = new Stream(std::move(song), std::move(synth));
    } catch (...) {
        return MPV_ERROR_LOADING_FAILED;
    }
    info->read_fn = &readStream;
    info->seek_fn = &seekStream;
    info->size_fn = &streamSize;
    info->close_fn = &closeStream;
    info->cancel_fn = nullptr; // a read never waits
    return 0;
}

} // namespace

void addStreamProtocol(mpv_handle* mpv)
{
    mpv_stream_cb_add_ro(mpv, kProtocol, nullptr, &openStream);
}

bool isMidiPath(const char* path)
{
    const std::size_t length = std::strlen(path);
    return length > 4 && ::strcasecmp(path + length - 4, ".mid") == 0;
}

std::string streamUrl(const char* path)
{
    return std::string(kPrefix) + path;
}

} // namespace media::mpv::midi
