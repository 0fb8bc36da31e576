#pragma once
// The embedded media player control: a video surface with the "full" user interface (play/pause,
// stop, a seek bar with elapsed and total time, volume, mute), offering what the main window uses
// of it: URL, playState, settings().setMode("loop", ...), fullScreen and its double-click event.
//
// The control is created from its stored start-up block. It creates its engine only when the
// first URL is set, so an idle control costs neither libmpv nor a GL context.

#include "media/Engine.h"
#include "media/StartupBlock.h"

#include <QByteArray>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QMouseEvent;
class QSlider;
class QToolButton;

namespace media
{

class PlayerControl;

// The control's settings object.
class PlayerSettings
{
public:
    explicit PlayerSettings(PlayerControl& control) : control_(control) {}
    // Modes: "loop" (the medium, or a playlist file as a whole, starts again at its end). An
    // unknown mode name raises an error.
    void setMode(const QString& mode, bool value);
    bool getMode(const QString& mode) const;

private:
    PlayerControl& control_;
};

class PlayerControl : public QWidget
{
    Q_OBJECT
public:
    // `factory` makes the engine on first use; an empty one loads the libmpv engine module.
    PlayerControl(QWidget* parent, const QByteArray& startupBlock, EngineFactory factory = {});
    ~PlayerControl() override;

    const StartupSettings& startup() const { return startup_; }

    QByteArray URL() const { return url_; }
    // Opens the named local file and plays it at once, in place of what played; does not wait.
    void setURL(const QByteArray& url);

    // The play state by its number (see PlayState); 0 until the first URL.
    int playState() const { return state_; }

    PlayerSettings& settings() { return settings_; }

    bool fullScreen() const;
    void setFullScreen(bool on);

    int volume() const { return volume_; }
    bool mute() const { return mute_; }
    // The line shown on the display (errors, "no audio output", an audio file's name).
    QString statusText() const;

    // The engine, once created (tests look at it); nullptr before the first URL.
    Engine* engine() const { return engine_.get(); }

signals:
    // A double click on the video surface: button, shift state, x and y in pixels, each a 32-bit
    // integer.
    void DoubleClick(qint32 button, qint32 shift, qint32 x, qint32 y);
    // The play state changed to `state`.
    void PlayStateChange(int state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class PlayerSettings;
    void ensureEngine();
    void setLoop(bool on);
    void onPlayState(int state);
    void buildControls();
    void updateTimes();
    void leaveFullScreen();
    void adoptSurface(QWidget* surface);
    void togglePlayPause();
    void stopFromBar();
    void showPlayState();
    void showMute();
    void onPress(const QMouseEvent* event);

    StartupSettings startup_;
    EngineFactory factory_;
    std::unique_ptr<Engine> engine_;
    PlayerSettings settings_{*this};
    QByteArray url_;
    int state_ = psUndefined;
    bool loop_ = false;
    int volume_ = 50;
    bool mute_ = false;
    double position_ = 0;
    double duration_ = 0;

    // The display: the video surface (or a placeholder before the engine exists), the status
    // line and the control bar.
    QWidget* screen_ = nullptr; // holds surface, status line and bar; goes full screen
    QWidget* surfaceHolder_ = nullptr;
    QWidget* placeholder_ = nullptr; // the plain dark display until the engine exists
    QPointer<QWidget> surface_;      // the engine's video surface
    QString statusText_;
    // The press that may begin a double click on the display (a surface that forwards input
    // from a native window of its own may deliver a double click as two presses).
    struct {
        qint64 at = -1;
        QPoint globalPos;
        int button = 0;
        bool done = false;        // the last press completed a double click
        bool doneByPress = false; // ... and it was a press, so a double click event may follow
    } press_;
    QLabel* status_ = nullptr;
    QWidget* bar_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QToolButton* stop_ = nullptr;
    QSlider* seek_ = nullptr;
    QLabel* times_ = nullptr;
    QString timesPattern_; // the text the time label's width was made for
    QToolButton* mute_button_ = nullptr;
    QSlider* volumeSlider_ = nullptr;
    QToolButton* exitFullScreen_ = nullptr;
    struct {
        QIcon play, pause, volume, muted;
    } icons_;
    QPointer<QWidget> fullScreenWindow_;
};

// Loads the libmpv engine module (once) and returns its factory; raises tk::Error when the module
// cannot be loaded.
EngineFactory mpvEngineFactory();

// Starts loading the libmpv engine module on a worker thread (once), so that the first file need
// not wait for it. Returns at once.
void preloadMpvEngineModule();

} // namespace media
