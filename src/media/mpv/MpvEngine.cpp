#include "media/mpv/MpvEngine.h"

#include "media/mpv/MidiStream.h"
#include "media/mpv/VideoSurface.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mpv/client.h>
#include <stdexcept>
#include <vector>

namespace media::mpv
{

namespace
{

// Observed properties, by the reply id they are observed with.
enum Observed : std::uint64_t {
    obPause = 1,
    obTimePos,
    obDuration,
    obVolume,
    obMute,
    obCurrentAo,
};

// Media shorter than this have their position reported in fractions of a second.
constexpr double kFinePositionBelow = 20.0;

constexpr std::uint64_t hookPreloaded = 1;

// Allocator arenas for the whole process once playback starts (see the constructor).
constexpr int kMallocArenas = 2;

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 3);
}

} // namespace

MpvEngine::MpvEngine(const EngineOptions& options, QWidget* surfaceParent)
{
    // libmpv starts threads anew for every file (demuxer, decoders, outputs), and glibc's
    // allocator hands threads arenas of their own, up to eight per core, each keeping the most it
    // ever held: switching between video, pictures and sound, the process grew by tens of MiB over
    // a few thousand files while the memory in use stayed the same. Two arenas serve a player's
    // threads as well, and its size stays flat. (MALLOC_ARENA_MAX in the environment prevails.)
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, kMallocArenas);

    // libmpv parses numbers with the C library and refuses to start under another LC_NUMERIC.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!numeric || std::strcmp(numeric, "C") != 0)
        std::setlocale(LC_NUMERIC, "C");

    mpv_ = mpv_create();
    if (!mpv_)
        throw std::runtime_error("mpv_create failed");

    const std::pair<const char*, QByteArray> settings[] = {
        {"vo", "libmpv"},
        {"config", "no"},
        {"load-scripts", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        // A playlist's network address that stops answering ends its entry after this many
        // seconds, so the list goes on, instead of after libmpv's minute.
        {"network-timeout", "10"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"force-window", "no"},
        {"hwdec", "no"},
        // With no hardware decoding, the video surface needs none of libmpv's hardware-decoding
        // interops either; by default it probes them (CUDA, VA-API, VDPAU...) as it starts.
        {"gpu-hwdec-interop", "no"},
        // The scripts libmpv carries inside (statistics page, console, profile switching) have
        // nothing to do in an embedded player: no Lua states at all.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        // The sound server first (PulseAudio, or PipeWire's PulseAudio service): it is what a
        // desktop runs, and trying the others first only delays the first sound. The trailing
        // comma keeps libmpv's other outputs after it.
        {"ao", "pulse,"},
        // A quarter of a second queued at the sound server: libmpv's audio threads wake about a
        // third as often as with its 100 ms, and a volume change is heard within that quarter.
        {"pulse-buffer", "250"},
        // Without a sound server or device the medium still plays, in real time and silent.
        {"audio-fallback-to-null", "yes"},
        {"image-display-duration", number(options.pictureSeconds)},
        {"volume", QByteArray::number(qBound(0, options.volume, 100))},
        {"mute", options.mute ? "yes" : "no"},
        {"speed", number(options.rate > 0 ? options.rate : 1.0)},
        {"loop-file", "no"},
        {"loop-playlist", "no"},
        // libmpv is handed single files (playlist files are read by the engine itself, see
        // Playlist.h): it must not follow references out of a file, as it otherwise would from a
        // playlist (into itself or into a folder, without end), a reference file or an archive.
        {"access-references", "no"},
    };
    for (const auto& [name, value] : settings)
        mpv_set_option_string(mpv_, name, value.constData());

    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        throw std::runtime_error("mpv_initialize failed");
    }

    receiver_ = new QObject;
    mpv_observe_property(mpv_, obPause, "pause", MPV_FORMAT_FLAG);
    observePosition(MPV_FORMAT_INT64);
    mpv_observe_property(mpv_, obDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, obVolume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, obMute, "mute", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, obCurrentAo, "current-ao", MPV_FORMAT_STRING);
    // Before the tracks of a file are chosen, the engine looks whether it has pictures and
    // makes the video surface then (see handleEvent).
    mpv_hook_add(mpv_, hookPreloaded, "on_preloaded", 0);
    // MIDI files are opened as the sound that a synthesizer makes of them (MidiStream.h).
    midi::addStreamProtocol(mpv_);
    mpv_set_wakeup_callback(mpv_, &MpvEngine::onWakeup, this);

    host_ = new VideoHost(mpv_, surfaceParent);
    surfaceWidget_ = host_;
}

MpvEngine::~MpvEngine()
{
    // No wakeup after this returns; calls already queued die with their receiver below.
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    // The render context goes before the player.
    delete surfaceWidget_.data();
    mpv_terminate_destroy(mpv_);
    delete receiver_;
}

QWidget* MpvEngine::videoSurface()
{
    return surfaceWidget_.data();
}

// On a libmpv thread: hand the work to the UI thread, once per batch of events.
void MpvEngine::onWakeup(void* engine)
{
    auto* self = static_cast<MpvEngine*>(engine);
    if (self->wakeupPosted_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        self->receiver_, [self] { self->drainEvents(); }, Qt::QueuedConnection);
}

void MpvEngine::drainEvents()
{
    wakeupPosted_ = false;
    while (mpv_) {
        const mpv_event* event = mpv_wait_event(mpv_, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvEngine::command(std::initializer_list<const char*> args)
{
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    mpv_command(mpv_, list.data());
}

void MpvEngine::open(const QByteArray& path)
{
    path_ = path;
    name_ = displayName(path);
    entryName_ = name_;
    entryId_ = -1; // nothing of the new medium has been queued yet
    playingEntry_ = -1;
    loaded_ = ended_ = playlist_ = false;
    audioOnly_ = false;
    error_.clear();
    entries_.clear();

    // A folder is never expanded into a playlist, and what is gone cannot play: both stop at
    // once with a message, so that the list moves on.
    const QString refusal = refusalFor(path);
    if (!refusal.isEmpty()) {
        command({"stop"});
        error_ = QStringLiteral("Cannot play %1: %2").arg(name_, refusal);
        refreshStatus();
        reportState(psStopped);
        return;
    }
    entries_ = expandMedium(path, playlist_);

    refreshStatus();
    reportState(psTransitioning);
    paused_ = false;
    mpv_set_property_string(mpv_, "pause", "no");
    applyLoop();

    playFrom(0);
}

// Hands libmpv the first entry from `index` on that can be opened; the entries refused on the way
// leave their message. Past the last entry the medium ends, or starts again in loop mode if
// anything of it played.
void MpvEngine::playFrom(size_t index)
{
    if (index == 0)
        playedInPass_ = false;
    for (index_ = index;; ++index_) {
        if (index_ >= entries_.size()) {
            if (!loop_ || !playedInPass_ || entries_.empty())
                break;
            index_ = 0;
            playedInPass_ = false;
        }
        const MediaEntry& entry = entries_[index_];
        const QString refusal = !entry.refusal.isEmpty() ? entry.refusal
                                : entry.stream           ? QString()
                                                         : refusalFor(entry.path);
        entryPath_ = entry.path;
        entryName_ = displayName(entry.path);
        if (refusal.isEmpty()) {
            startLoading(entry.stream);
            return;
        }
        error_ = QStringLiteral("Cannot play %1: %2").arg(entryName_, refusal);
        refreshStatus();
    }
    // Nothing is left to play.
    if (entries_.empty() && error_.isEmpty()) {
        error_ = QStringLiteral("Cannot play %1: the playlist names no file").arg(name_);
        refreshStatus();
    }
    entryId_ = -1;
    command({"stop"});
    finish();
}

// The entry handed to libmpv last has ended (played out or failed): the next one, or the end.
void MpvEngine::entryEnded()
{
    loaded_ = false;
    if (index_ + 1 < entries_.size() || (loop_ && playedInPass_ && playlist_)) {
        playFrom(index_ + 1);
        return;
    }
    ended_ = true; // the stop is reported once libmpv is idle
}

void MpvEngine::startLoading(bool stream)
{
    // How libmpv is to read a local file where its own look at the bytes falls short: a MIDI file
    // as the sound a synthesizer makes of it; a TGA picture, which carries no signature (a plain
    // orange one passes for AMR speech and would play as noise), by libmpv's picture reader,
    // which picks the decoder by the name too.
    QByteArray target = entryPath_;
    const char* options = nullptr;
    if (!stream && midi::isMidiPath(entryPath_.constData()))
        target = QByteArray::fromStdString(midi::streamUrl(entryPath_.constData()));
    else if (!stream && entryPath_.toLower().endsWith(".tga"))
        options = "demuxer=mf";
    const char* args[] = {"loadfile", target.constData(), "replace", options, nullptr};
    mpv_node result{};
    if (mpv_command_ret(mpv_, args, &result) < 0) {
        error_ = QStringLiteral("Cannot play %1").arg(entryName_);
        refreshStatus();
        reportState(psStopped);
        return;
    }
    // The id the entry's events carry; 0 (any) where libmpv does not tell it.
    entryId_ = 0;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                entryId_ = result.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&result);
}

void MpvEngine::play()
{
    if (state_ == psStopped && !path_.isEmpty()) {
        open(path_);
        return;
    }
    paused_ = false;
    mpv_set_property_string(mpv_, "pause", "no");
    if (loaded_)
        reportState(psPlaying);
}

void MpvEngine::pause()
{
    paused_ = true;
    mpv_set_property_string(mpv_, "pause", "yes");
    if (loaded_)
        reportState(psPaused);
}

void MpvEngine::stop()
{
    loaded_ = ended_ = false;
    entryId_ = -1;
    command({"stop"});
    reportState(psStopped);
}

void MpvEngine::seek(double seconds)
{
    const QByteArray target = number(std::max(0.0, seconds));
    command({"seek", target.constData(), "absolute"});
}

void MpvEngine::setVolume(int percent)
{
    double volume = qBound(0, percent, 100);
    mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void MpvEngine::setMute(bool muted)
{
    int flag = muted ? 1 : 0;
    mpv_set_property(mpv_, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvEngine::setLoop(bool on)
{
    loop_ = on;
    applyLoop();
}

// A single medium loops in place, without a gap; a playlist file loops as a whole, from its
// last entry to its first (see entryEnded).
void MpvEngine::applyLoop()
{
    mpv_set_property_string(mpv_, "loop-file", loop_ && !playlist_ ? "inf" : "no");
}

// Whether an event about libmpv's entry `id` concerns the file handed to it last.
bool MpvEngine::isCurrent(std::int64_t id) const
{
    return entryId_ == 0 ? id >= 0 : (entryId_ > 0 && id == entryId_);
}

void MpvEngine::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        if (!isCurrent(start->playlist_entry_id))
            return;
        playingEntry_ = start->playlist_entry_id;
        ended_ = false;
        return;
    }
    case MPV_EVENT_FILE_LOADED: {
        if (!isCurrent(playingEntry_))
            return;
        loaded_ = true;
        playedInPass_ = true;
        error_.clear();
        char* video = mpv_get_property_string(mpv_, "vid");
        audioOnly_ = !video || std::strcmp(video, "no") == 0;
        mpv_free(video);
        refreshStatus();
        reportState(paused_ ? psPaused : psPlaying);
        return;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (loaded_)
            reportState(paused_ ? psPaused : psPlaying);
        return;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (!isCurrent(end->playlist_entry_id))
            return; // a file this medium replaced
        if (end->reason == MPV_END_FILE_REASON_EOF) {
            entryEnded();
        } else if (end->reason == MPV_END_FILE_REASON_ERROR ||
                   end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // libmpv never expands a file into others here (access-references is off); should
            // it do so all the same, what it put in its place is cleared away.
            if (end->reason == MPV_END_FILE_REASON_REDIRECT)
                command({"stop"});
            const QString why = end->reason == MPV_END_FILE_REASON_ERROR
                                    ? QString::fromUtf8(mpv_error_string(end->error))
                                    : QStringLiteral("not a media file");
            error_ = QStringLiteral("Cannot play %1: %2").arg(entryName_, why);
            refreshStatus();
            entryEnded();
        }
        return;
    }
    case MPV_EVENT_IDLE:
        if (ended_)
            finish();
        return;
    case MPV_EVENT_HOOK: {
        // A file is open and its tracks are known; its decoders and outputs do not exist yet.
        const auto* hook = static_cast<const mpv_event_hook*>(event.data);
        if (event.reply_userdata == hookPreloaded && hasVideoTrack() && surfaceWidget_)
            host_->ensureSurface();
        mpv_hook_continue(mpv_, hook->id);
        return;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(event.reply_userdata, *static_cast<const mpv_event_property*>(event.data));
        return;
    default:
        return;
    }
}

void MpvEngine::handleProperty(std::uint64_t id, const mpv_event_property& property)
{
    const bool isDouble = property.format == MPV_FORMAT_DOUBLE;
    const bool isFlag = property.format == MPV_FORMAT_FLAG;
    switch (id) {
    case obPause:
        if (!isFlag)
            return;
        paused_ = *static_cast<int*>(property.data) != 0;
        if (loaded_)
            reportState(paused_ ? psPaused : psPlaying);
        return;
    case obTimePos:
        if (!events_.position)
            return;
        if (isDouble)
            events_.position(*static_cast<double*>(property.data));
        else if (property.format == MPV_FORMAT_INT64)
            events_.position(static_cast<double>(*static_cast<std::int64_t*>(property.data)));
        return;
    case obDuration: {
        const double seconds = isDouble ? *static_cast<double*>(property.data) : 0.0;
        // A medium of a few seconds is followed closely; on a longer one a second is a small
        // step, and libmpv then reports the position only when its whole second changes (an
        // integer property is reported when it changes, a time in seconds with every audio
        // block), which wakes the UI thread once a second instead of many times.
        observePosition(seconds > 0 && seconds < kFinePositionBelow ? MPV_FORMAT_DOUBLE
                                                                    : MPV_FORMAT_INT64);
        if (events_.duration)
            events_.duration(seconds);
        return;
    }
    case obVolume:
        if (isDouble && events_.volume)
            events_.volume(qRound(*static_cast<double*>(property.data)));
        return;
    case obMute:
        if (isFlag && events_.mute)
            events_.mute(*static_cast<int*>(property.data) != 0);
        return;
    case obCurrentAo: {
        const bool none = property.format == MPV_FORMAT_STRING &&
                          std::strcmp(*static_cast<char**>(property.data), "null") == 0;
        if (none != noAudioOutput_) {
            noAudioOutput_ = none;
            refreshStatus();
        }
        return;
    }
    default:
        return;
    }
}

void MpvEngine::observePosition(int format)
{
    if (format == positionFormat_)
        return;
    if (positionFormat_ != 0)
        mpv_unobserve_property(mpv_, obTimePos);
    positionFormat_ = format;
    mpv_observe_property(mpv_, obTimePos, "time-pos", static_cast<mpv_format>(format));
}

// Whether the file being opened has a track with pictures: a video, a picture, or the cover art
// of a sound file.
bool MpvEngine::hasVideoTrack()
{
    std::int64_t count = 0;
    if (mpv_get_property(mpv_, "track-list/count", MPV_FORMAT_INT64, &count) < 0)
        return false;
    for (std::int64_t i = 0; i < count; ++i) {
        const QByteArray name = "track-list/" + QByteArray::number(i) + "/type";
        char* type = mpv_get_property_string(mpv_, name.constData());
        const bool video = type && std::strcmp(type, "video") == 0;
        mpv_free(type);
        if (video)
            return true;
    }
    return false;
}

void MpvEngine::finish()
{
    ended_ = false;
    loaded_ = false;
    reportState(psStopped);
}

void MpvEngine::reportState(int state)
{
    if (state == state_)
        return;
    state_ = state;
    if (events_.playState)
        events_.playState(state);
}

// The status line: an error if the last medium failed; else the name of a medium without
// picture, and a note when nothing can be heard.
void MpvEngine::refreshStatus()
{
    QString text = error_;
    if (text.isEmpty()) {
        QStringList parts;
        if (audioOnly_ && loaded_)
            parts << entryName_;
        if (noAudioOutput_ && loaded_)
            parts << QStringLiteral("No audio output: playing without sound");
        text = parts.join(QStringLiteral(" - "));
    }
    if (events_.status)
        events_.status(text);
}

} // namespace media::mpv

// The module's entry point, found by name with dlsym.
extern "C" __attribute__((visibility("default"))) media::Engine*
ktq_create_mpv_engine(const media::EngineOptions* options, QWidget* surfaceParent)
{
    try {
        return new media::mpv::MpvEngine(options ? *options : media::EngineOptions{},
                                         surfaceParent);
    } catch (...) {
        return nullptr;
    }
}
