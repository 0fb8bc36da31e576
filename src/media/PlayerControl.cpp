#include "media/PlayerControl.h"

#include "toolkit/Controls.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Error.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QWindow>
#include <cmath>

namespace media
{
namespace
{

// The display's own colours: a dark stage for the picture, light text on it.
const QColor kStage(Qt::black);
const QColor kStageText(0xd0, 0xd0, 0xd0);

void paintDark(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kStage);
    p.setColor(QPalette::WindowText, kStageText);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A palette with every colour set, so that nothing of the parent's shows through.
QPalette ownColours(QPalette p)
{
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = static_cast<QPalette::ColorGroup>(g);
            const auto role = static_cast<QPalette::ColorRole>(r);
            p.setColor(group, role, p.color(group, role));
        }
    return p;
}

// One short line of text, cut with an ellipsis when it does not fit.
class StatusLine : public QLabel
{
public:
    explicit StatusLine(QWidget* parent) : QLabel(parent)
    {
        paintDark(this);
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect().adjusted(4, 0, -4, 0);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The top-level window that holds the display while it is full screen. Escape, or closing it by
// any other means, brings the display back.
class FullScreenWindow : public QWidget
{
public:
    explicit FullScreenWindow(std::function<void()> leave)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), leave_(std::move(leave))
    {
        paintDark(this);
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowTitle(QApplication::applicationDisplayName());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            leave_();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The display must never go down with this window.
        event->ignore();
        leave_();
    }

private:
    std::function<void()> leave_;
};

// Watches the whole application for the user's first press, key or wheel turn, or the pointer's
// first entry into the window of `owner`, then runs `then` once and goes. The pointer enters the
// window when it moves over it: a window that merely appears under a resting pointer has not been
// entered by the user (the window system reports that as an entry with no motion after it).
class FirstUse : public QObject
{
public:
    FirstUse(QWidget* owner, std::function<void()> then)
        : QObject(owner), owner_(owner), then_(std::move(then))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (then_ &&
            (type == QEvent::MouseButtonPress || type == QEvent::KeyPress ||
             type == QEvent::Wheel || (type == QEvent::MouseMove && inOwnersWindow(watched)))) {
            qApp->removeEventFilter(this);
            const auto then = std::move(then_);
            then_ = nullptr;
            deleteLater();
            then();
        }
        return false;
    }

private:
    // Whether `object` is the owner's top-level window, as a widget or as its window-system window.
    bool inOwnersWindow(QObject* object) const
    {
        QWidget* top = owner_->window();
        return object == top || (object && object == static_cast<QObject*>(top->windowHandle()));
    }

    QWidget* owner_;
    std::function<void()> then_;
};

QString clockText(double seconds, bool withHours)
{
    const long long total =
        seconds > 0 && std::isfinite(seconds) ? std::llround(std::floor(seconds)) : 0;
    const long long h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (withHours)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(total / 60).arg(s, 2, 10, QLatin1Char('0'));
}

int toMillis(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        return 0;
    return static_cast<int>(std::min(seconds * 1000.0, 2.0e9));
}

// Mouse buttons and modifier keys by the numbers of the control's double-click event.
qint32 buttonNumber(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

qint32 shiftNumber(Qt::KeyboardModifiers m)
{
    return static_cast<qint32>((m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
                               (m & Qt::AltModifier ? 4 : 0));
}

bool isRunning(int state)
{
    return state == psPlaying || state == psBuffering || state == psTransitioning ||
           state == psScanForward || state == psScanReverse || state == psWaiting ||
           state == psReconnecting;
}

QToolButton* barButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                       const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// ---- Settings ---------------------------------------------------------------------------------

namespace
{
// "loop" is the one mode the control has; any other name is an invalid argument.
void requireLoopMode(const QString& mode)
{
    if (mode.compare(QLatin1String("loop"), Qt::CaseInsensitive) != 0)
        tk::raise(tk::err::InvalidProcedureCall,
                  QStringLiteral("Invalid procedure call or argument: no mode \"%1\"").arg(mode));
}
} // namespace

void PlayerSettings::setMode(const QString& mode, bool value)
{
    requireLoopMode(mode);
    control_.setLoop(value);
}

bool PlayerSettings::getMode(const QString& mode) const
{
    requireLoopMode(mode);
    return control_.loop_;
}

// ---- The control ------------------------------------------------------------------------------

PlayerControl::PlayerControl(QWidget* parent, const QByteArray& startupBlock, EngineFactory factory)
    : QWidget(parent), startup_(decodeStartupBlock(startupBlock)), factory_(std::move(factory))
{
    volume_ = std::clamp<int>(startup_.volume, 0, 100);
    mute_ = startup_.mute;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    screen_ = new QWidget(this);
    screen_->setObjectName(QStringLiteral("display"));
    paintDark(screen_);
    if (!startup_.enableContextMenu)
        screen_->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* column = new QVBoxLayout(screen_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    surfaceHolder_ = new QWidget(screen_);
    paintDark(surfaceHolder_);
    auto* holderLayout = new QVBoxLayout(surfaceHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    placeholder_ = new QWidget(surfaceHolder_);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    paintDark(placeholder_);
    placeholder_->installEventFilter(this);
    holderLayout->addWidget(placeholder_);
    column->addWidget(surfaceHolder_, 1);

    status_ = new StatusLine(screen_);
    status_->setObjectName(QStringLiteral("status"));
    column->addWidget(status_);

    buildControls();
    column->addWidget(bar_);
    // "none" shows the picture alone; every other mode has the bar.
    const QString mode = startup_.uiMode.toLower();
    bar_->setVisible(mode != QLatin1String("none") && mode != QLatin1String("invisible"));

    outer->addWidget(screen_);

    // The stored extent, in 0.01 mm, at 96 pixels to the inch.
    if (startup_.extentX > 0 && startup_.extentY > 0)
        resize(qRound(startup_.extentX * 96.0 / 2540.0), qRound(startup_.extentY * 96.0 / 2540.0));
    setEnabled(startup_.enabled);
    // When the user begins to use the program (the pointer entering the main window, a press or a
    // key anywhere in it: choosing a folder, a file), the engine module starts loading in the
    // background, so that the first file need not wait for it. An untouched player does not
    // load it: it weighs more than the whole idle program.
    if (!factory_ && qApp)
        new FirstUse(this, [this] {
            if (!engine_)
                preloadMpvEngineModule();
        });
    showPlayState();
    showMute();
    updateTimes();
}

PlayerControl::~PlayerControl()
{
    // The engine goes first, while its surface still stands wherever it is.
    engine_.reset();
    delete fullScreenWindow_.data();
}

void PlayerControl::buildControls()
{
    bar_ = new QWidget(screen_);
    bar_->setObjectName(QStringLiteral("controlBar"));
    // The bar keeps the desktop's own colours, not the dark stage's nor the window's.
    bar_->setAutoFillBackground(true);
    tk::followScheme(bar_,
                     [bar = bar_] { bar->setPalette(ownColours(QApplication::palette(bar))); });
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);

    // The bar's changing icons are made once: each icon the style makes anew is a new key of the
    // pixmap cache, which would fill with copies of the same pictures, file after file.
    icons_.play = style()->standardIcon(QStyle::SP_MediaPlay);
    icons_.pause = style()->standardIcon(QStyle::SP_MediaPause);
    icons_.volume = style()->standardIcon(QStyle::SP_MediaVolume);
    icons_.muted = style()->standardIcon(QStyle::SP_MediaVolumeMuted);
    playPause_ = barButton(bar_, "playPause", QStyle::SP_MediaPlay, tr("Play"));
    stop_ = barButton(bar_, "stop", QStyle::SP_MediaStop, tr("Stop"));
    seek_ = new QSlider(Qt::Horizontal, bar_);
    seek_->setObjectName(QStringLiteral("seek"));
    seek_->setFocusPolicy(Qt::NoFocus);
    seek_->setRange(0, 0);
    seek_->setMinimumWidth(40);
    times_ = new QLabel(bar_);
    times_->setObjectName(QStringLiteral("times"));
    times_->setTextFormat(Qt::PlainText);
    times_->setText(QStringLiteral("0:00 / 0:00"));
    times_->setFixedHeight(times_->sizeHint().height());
    mute_button_ = barButton(bar_, "mute", QStyle::SP_MediaVolume, tr("Mute"));
    mute_button_->setCheckable(true);
    volumeSlider_ = new QSlider(Qt::Horizontal, bar_);
    volumeSlider_->setObjectName(QStringLiteral("volume"));
    volumeSlider_->setFocusPolicy(Qt::NoFocus);
    volumeSlider_->setRange(0, 100);
    volumeSlider_->setValue(volume_);
    volumeSlider_->setFixedWidth(56);
    volumeSlider_->setToolTip(tr("Volume"));
    exitFullScreen_ = barButton(bar_, "leaveFullScreen", QStyle::SP_TitleBarNormalButton,
                                tr("Leave full screen"));
    exitFullScreen_->setVisible(false);

    row->addWidget(playPause_);
    row->addWidget(stop_);
    row->addWidget(seek_, 1);
    row->addWidget(times_);
    row->addWidget(mute_button_);
    row->addWidget(volumeSlider_);
    row->addWidget(exitFullScreen_);

    connect(playPause_, &QToolButton::clicked, this,
            [this] { tk::dispatch("PlayerControl", [this] { togglePlayPause(); }); });
    connect(stop_, &QToolButton::clicked, this,
            [this] { tk::dispatch("PlayerControl", [this] { stopFromBar(); }); });
    connect(exitFullScreen_, &QToolButton::clicked, this, [this] { leaveFullScreen(); });

    // Seeking: a drag seeks where it is let go; a click or a key step seeks at once.
    connect(seek_, &QSlider::sliderMoved, this, [this](int ms) {
        position_ = ms / 1000.0;
        updateTimes();
    });
    connect(seek_, &QSlider::sliderReleased, this, [this] {
        if (engine_)
            tk::dispatch("PlayerControl", [this] { engine_->seek(seek_->value() / 1000.0); });
    });
    connect(seek_, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || !engine_)
            return;
        const double to = seek_->sliderPosition() / 1000.0;
        tk::dispatch("PlayerControl", [this, to] { engine_->seek(to); });
    });

    connect(volumeSlider_, &QSlider::valueChanged, this, [this](int percent) {
        volume_ = percent;
        if (engine_)
            tk::dispatch("PlayerControl", [this, percent] { engine_->setVolume(percent); });
    });
    connect(mute_button_, &QToolButton::toggled, this, [this](bool muted) {
        mute_ = muted;
        showMute();
        if (engine_)
            tk::dispatch("PlayerControl", [this, muted] { engine_->setMute(muted); });
    });
}

void PlayerControl::ensureEngine()
{
    if (engine_)
        return;
    EngineOptions options;
    options.volume = volume_;
    options.mute = mute_;
    options.rate = startup_.rate > 0 ? startup_.rate : 1.0;
    options.balance = startup_.balance;
    const EngineFactory make = factory_ ? factory_ : mpvEngineFactory();
    std::unique_ptr<Engine> engine = make(options, surfaceHolder_);
    if (!engine)
        tk::raise(tk::err::ActiveXCantCreate,
                  QStringLiteral("The media player could not start its playback engine"));

    EngineEvents events;
    events.playState = [this](int state) { onPlayState(state); };
    events.position = [this](double seconds) {
        // Only what shows is redrawn: the knob when it moves by a pixel, the times when the
        // shown second changes.
        position_ = seconds;
        const int ms = toMillis(seconds);
        if (!seek_->isSliderDown() && ms != seek_->value()) {
            const int span = std::max(1, seek_->width());
            const auto pixel = [&](int value) {
                return QStyle::sliderPositionFromValue(seek_->minimum(), seek_->maximum(), value,
                                                       span);
            };
            if (pixel(ms) != pixel(seek_->value()) || ms < seek_->minimum() ||
                ms > seek_->maximum()) {
                const QSignalBlocker block(seek_);
                seek_->setValue(ms);
            }
        }
        updateTimes();
    };
    events.duration = [this](double seconds) {
        duration_ = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
        const QSignalBlocker block(seek_);
        seek_->setRange(0, toMillis(duration_));
        seek_->setPageStep(std::max(1000, toMillis(duration_) / 20));
        seek_->setSingleStep(5000);
        seek_->setEnabled(duration_ > 0);
        updateTimes();
    };
    events.status = [this](const QString& text) {
        statusText_ = text;
        status_->setText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        status_->setToolTip(text);
    };
    events.volume = [this](int percent) {
        volume_ = percent;
        const QSignalBlocker block(volumeSlider_);
        volumeSlider_->setValue(percent);
    };
    events.mute = [this](bool muted) {
        mute_ = muted;
        const QSignalBlocker block(mute_button_);
        mute_button_->setChecked(muted);
        showMute();
    };
    engine->setEvents(std::move(events));
    engine->setLoop(loop_);
    engine_ = std::move(engine);

    if (QWidget* surface = engine_->videoSurface())
        adoptSurface(surface);
}

// The engine's surface takes the placeholder's place on the display.
void PlayerControl::adoptSurface(QWidget* surface)
{
    surface_ = surface;
    surface->setObjectName(surface->objectName().isEmpty() ? QStringLiteral("videoSurface")
                                                           : surface->objectName());
    surface->installEventFilter(this);
    // The control is one Tab stop of its window, whatever its display holds: the surface takes
    // the focus when clicked, but is no Tab stop of its own.
    QList<QWidget*> display = surface->findChildren<QWidget*>();
    display << surface;
    for (QWidget* w : display)
        if (w->focusPolicy() & Qt::TabFocus)
            w->setFocusPolicy(Qt::ClickFocus);
    if (!startup_.enableContextMenu)
        surface->setContextMenuPolicy(Qt::PreventContextMenu);
    surfaceHolder_->layout()->addWidget(surface);
    surface->show();
    if (placeholder_) {
        placeholder_->hide();
        placeholder_->deleteLater();
        placeholder_ = nullptr;
    }
}

void PlayerControl::setURL(const QByteArray& url)
{
    ensureEngine();
    engine_->open(url); // a refused URL raises here and leaves the control as it was
    url_ = url;
    position_ = 0;
    updateTimes();
    if (!startup_.autoStart)
        engine_->pause();
}

void PlayerControl::setLoop(bool on)
{
    loop_ = on;
    if (engine_)
        engine_->setLoop(on);
}

void PlayerControl::onPlayState(int state)
{
    if (state == psStopped) {
        position_ = 0;
        const QSignalBlocker block(seek_);
        seek_->setValue(0);
        updateTimes();
    }
    if (state == state_)
        return;
    state_ = state;
    showPlayState();
    emit PlayStateChange(state);
}

void PlayerControl::togglePlayPause()
{
    if (!engine_)
        return;
    if (isRunning(state_))
        engine_->pause();
    else if ((state_ == psStopped || state_ == psMediaEnded) && !url_.isEmpty())
        engine_->open(url_); // a stopped medium plays again from its start
    else
        engine_->play();
}

// Stop on the bar always leaves the control stopped.
void PlayerControl::stopFromBar()
{
    if (!engine_)
        return;
    engine_->stop();
    onPlayState(psStopped);
}

void PlayerControl::showPlayState()
{
    const bool running = isRunning(state_);
    playPause_->setIcon(running ? icons_.pause : icons_.play);
    playPause_->setToolTip(running ? tr("Pause") : tr("Play"));
    playPause_->setEnabled(engine_ != nullptr);
    stop_->setEnabled(engine_ != nullptr);
    if (!engine_)
        seek_->setEnabled(false);
}

void PlayerControl::showMute()
{
    mute_button_->setIcon(mute_ ? icons_.muted : icons_.volume);
    mute_button_->setToolTip(mute_ ? tr("Sound on") : tr("Mute"));
    if (mute_button_->isChecked() != mute_) {
        const QSignalBlocker block(mute_button_);
        mute_button_->setChecked(mute_);
    }
}

void PlayerControl::updateTimes()
{
    const bool withHours = std::max(position_, duration_) >= 3600;
    const QString text =
        clockText(position_, withHours) + QStringLiteral(" / ") + clockText(duration_, withHours);
    // The label keeps one width while the times run (as wide as the text with every digit a
    // zero and the elapsed time as long as the total), so a new second never lays out the bar.
    QString widest = clockText(duration_, withHours);
    widest = widest + QStringLiteral(" / ") + widest;
    if (text.size() > widest.size())
        widest = text;
    for (QChar& c : widest)
        if (c.isDigit())
            c = QLatin1Char('0');
    if (widest != timesPattern_) {
        timesPattern_ = widest;
        times_->setFixedWidth(times_->fontMetrics().horizontalAdvance(widest) +
                              2 * times_->margin() + 2);
    }
    if (text != times_->text())
        times_->setText(text);
}

QString PlayerControl::statusText() const
{
    return statusText_;
}

// ---- Full screen ------------------------------------------------------------------------------

bool PlayerControl::fullScreen() const
{
    return !fullScreenWindow_.isNull();
}

void PlayerControl::setFullScreen(bool on)
{
    if (!on) {
        leaveFullScreen();
        return;
    }
    // With no medium there is nothing to show: the control refuses, as it refuses any setting it
    // cannot carry out.
    if (!engine_)
        tk::raise(tk::err::InvalidProcedureCall,
                  QStringLiteral("Full screen needs a medium: no file has been opened"));
    if (fullScreenWindow_) {
        fullScreenWindow_->raise();
        fullScreenWindow_->activateWindow();
        return;
    }
    QScreen* where = screen();
    auto* window = new FullScreenWindow([this] { leaveFullScreen(); });
    fullScreenWindow_ = window;
    tk::watchScheme(window);
    if (where)
        window->setGeometry(where->geometry());
    window->layout()->addWidget(screen_);
    screen_->show();
    exitFullScreen_->setVisible(true);
    window->showFullScreen();
    window->raise();
    window->activateWindow();
    if (surface_)
        surface_->setFocus();
}

void PlayerControl::leaveFullScreen()
{
    if (!fullScreenWindow_)
        return;
    QWidget* window = fullScreenWindow_.data();
    fullScreenWindow_ = nullptr;
    exitFullScreen_->setVisible(false);
    layout()->addWidget(screen_);
    screen_->show();
    window->hide();
    window->deleteLater();
}

// ---- Input --------------------------------------------------------------------------------------

bool PlayerControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != surface_.data() && watched != placeholder_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        onPress(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        press_.doneByPress = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// A second press of the same button, close by and soon enough, is a double click, whether it
// comes as a double-click event or as a plain press.
void PlayerControl::onPress(const QMouseEvent* e)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const bool dblEvent = e->type() == QEvent::MouseButtonDblClick;
    if (dblEvent && press_.doneByPress) {
        press_.doneByPress = false; // the same click, already reported
        return;
    }
    const qint64 now = clock.elapsed();
    const QPoint global = e->globalPosition().toPoint();
    const bool second =
        !press_.done && press_.at >= 0 && press_.button == int(e->button()) &&
        now - press_.at <= QApplication::doubleClickInterval() &&
        (global - press_.globalPos).manhattanLength() <= QApplication::startDragDistance();
    press_.at = now;
    press_.globalPos = global;
    press_.button = int(e->button());
    press_.done = second || dblEvent;
    press_.doneByPress = second && !dblEvent;
    if (press_.done) {
        const QPoint at = e->position().toPoint();
        emit DoubleClick(buttonNumber(e->button()), shiftNumber(e->modifiers()), at.x(), at.y());
    }
}

// Tab from anywhere inside the control goes on from the control's own place in the chain.
bool PlayerControl::focusNextPrevChild(bool next)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && isAncestorOf(focus))
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return QWidget::focusNextPrevChild(next);
}

void PlayerControl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && fullScreen()) {
        leaveFullScreen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace media
