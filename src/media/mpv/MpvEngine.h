#pragma once
// The playback engine on libmpv.
//
// One mpv player per engine, driven from the UI thread. libmpv's wakeup callback only posts a
// queued call; that call takes every pending event off the player and turns it into the control's
// play states, times and status line. Properties are observed, never polled.

#include "media/Engine.h"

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
    void startLoading();
    void applyLoop();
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

    QByteArray path_;              // the medium opened last
    QString name_;                 // its file name, for the status line
    QString entryName_;            // the name of the file playing (an entry of a playlist file)
    std::int64_t firstEntry_ = -1; // playlist entries from this id on belong to that medium
    std::int64_t playingEntry_ = -1;
    bool loaded_ = false;   // a file of the medium is loaded
    bool ended_ = false;    // an entry of the medium ended; the stop comes when libmpv idles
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
