#pragma once
// The playback engine behind the player control.
//
// The control speaks the player's language (URL, playState, settings, fullScreen); an engine does
// the playing. The real engine runs on libmpv and lives in a module that the control loads the
// first time it opens a file (MpvEngineLoader.h); tests put a scriptable engine in its place.
//
// Every call into an engine and every callback out of it happens on the UI thread.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace media {

// The play states of the control, by number.
enum PlayState : int {
    psUndefined = 0, // before any URL
    psStopped = 1,
    psPaused = 2,
    psPlaying = 3,
    psScanForward = 4,
    psScanReverse = 5,
    psBuffering = 6,
    psWaiting = 7,
    psMediaEnded = 8,
    psTransitioning = 9,
    psReady = 10,
    psReconnecting = 11,
};

// What an engine reports. Set once by the control before the first open.
struct EngineEvents {
    std::function<void(int playState)> playState;
    std::function<void(double seconds)> position;
    std::function<void(double seconds)> duration; // 0 when unknown or not seekable
    std::function<void(const QString& text)> status; // a short line for the display; "" clears
    std::function<void(int percent)> volume;
    std::function<void(bool muted)> mute;
};

// Start-up values the engine applies before it plays anything.
struct EngineOptions {
    int volume = 50;
    bool mute = false;
    double rate = 1.0;
    int balance = 0;
    // Seconds a picture stays on the display before it ends like any medium.
    double pictureSeconds = 5.0;
};

class Engine {
public:
    virtual ~Engine() = default;

    virtual void setEvents(EngineEvents events) = 0;
    // The widget that shows the video. The control owns its place in the layout and may move it
    // into a full-screen window and back; the surface must keep showing video across that.
    virtual QWidget* videoSurface() = 0;

    // Opens the local file at `path` and plays it at once, in place of whatever played; returns
    // without waiting. A path that names nothing playable ends in the stopped state with a short
    // message on the display.
    virtual void open(const QByteArray& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(double seconds) = 0;
    virtual void setVolume(int percent) = 0;
    virtual void setMute(bool muted) = 0;
    // With loop on, a medium that ends starts again (a playlist file repeats as a whole) and the
    // stopped state is never reported for it.
    virtual void setLoop(bool on) = 0;
};

using EngineFactory =
    std::function<std::unique_ptr<Engine>(const EngineOptions& options, QWidget* surfaceParent)>;

} // namespace media
