#pragma once
// The playback engine on libmpv.
//
// One mpv player per engine, driven from the UI thread. libmpv's wakeup callback only posts a
// queued call; that call takes every pending event off the player and turns it into the control's
// play states, times and status line. Properties are observed, never polled.

#include "media/Engine.h"
#include "media/mpv/Playlist.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>

struct mpv_handle;
struct mpv_event;
struct mpv_event_property;

namespace media::mpv
{

class VideoHost;

class MpvEngine final : public Engine
{
public:
    // Throws std::runtime_error when libmpv cannot start.
    MpvEngine(const EngineOptions& options, QWidget* surfaceParent);
    ~MpvEngine() override;

    void setEvents(EngineEvents events) override { events_ = std::move(events); }
    QWidget* videoSurface() override;
    void open(const QByteArray& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    void setVolume(int percent) override;
    void setMute(bool muted) override;
    void setLoop(bool on) override;

private:
    static void onWakeup(void* engine);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleProperty(std::uint64_t id, const mpv_event_property& property);
    void playFrom(size_t index);
    void entryEnded();
    void startLoading(bool stream); // the entry handed to libmpv next: entryPath_
    void applyLoop();
    bool isCurrent(std::int64_t id) const;
    void reportState(int state);
    void finish(); // the medium has ended: stopped
    void refreshStatus();
    void command(std::initializer_list<const char*> args);
    bool hasVideoTrack();
    void observePosition(int format);

    mpv_handle* mpv_ = nullptr;
    QObject* receiver_ = nullptr; // target of the queued calls; lives on the UI thread
    std::atomic<bool> wakeupPosted_{false};
    QPointer<QWidget> surfaceWidget_; // the video host, while it lives
    VideoHost* host_ = nullptr;
    EngineEvents events_;

    QByteArray path_; // the medium opened last
    QString name_;    // its file name, for the status line
    // The medium's files, one for a plain medium; libmpv gets them one at a time.
    std::vector<MediaEntry> entries_;
    size_t index_ = 0;          // the entry playing (or tried last)
    bool playedInPass_ = false; // an entry loaded since the list (re)started: a loop may go on
    QByteArray entryPath_;      // the file handed to libmpv last
    QString entryName_;         // its name, for the status line
    std::int64_t entryId_ = -1; // libmpv's playlist entry id of that file; events of others are old
    std::int64_t playingEntry_ = -1; // the id libmpv started last
    bool loaded_ = false;            // a file of the medium is loaded
    bool ended_ = false;    // the medium's last entry ended; the stop comes when libmpv idles
    bool playlist_ = false; // the medium is a playlist file
    bool paused_ = false;
    int positionFormat_ = 0; // how the position is observed (an mpv_format), 0 before
    bool loop_ = false;
    int state_ = psUndefined;

    bool audioOnly_ = false;
    bool noAudioOutput_ = false;
    QString error_;
};

} // namespace media::mpv
