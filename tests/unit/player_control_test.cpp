// The media player control with a scriptable engine behind it: the engine is made on the first
// URL and only then, it gets the stored start-up values and the loop mode, URLs pass as bytes,
// full screen moves the display out and back, double clicks are reported, and the bar acts.

#include "media/PlayerControl.h"
#include "player/Form1.h"
#include "support/FakeEngine.h"
#include "toolkit/Error.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <gtest/gtest.h>
#include <type_traits>
#include <vector>

using testing_support::FakeEngine;
using testing_support::FakeEngineLog;

namespace
{

// One reported double click, with fields in the order DoubleClick passes them; the defaulted ==
// lets tests compare whole vectors of clicks in one EXPECT_EQ.
struct Click {
    qint32 button, shift, x, y;
    bool operator==(const Click&) const = default;
};

// Records the control's two events.
struct Events {
    explicit Events(media::PlayerControl* c)
    {
        QObject::connect(c, &media::PlayerControl::DoubleClick, c,
                         [this](qint32 b, qint32 s, qint32 x, qint32 y) {
                             clicks.push_back({b, s, x, y});
                         });
        QObject::connect(c, &media::PlayerControl::PlayStateChange, c,
                         [this](int state) { states.push_back(state); });
    }
    std::vector<Click> clicks;
    std::vector<int> states;
};

class PlayerControlTest : public ::testing::Test
{
protected:
    // The factory wraps the fake one so that `made` counts every engine the control asks for; the
    // fake is given the address of `engine`, which the tests read after the first URL as the
    // engine made.
    void SetUp() override
    {
        log = std::make_shared<FakeEngineLog>();
        auto fake = testing_support::fakeEngineFactory(log, &engine);
        factory = [this, fake](const media::EngineOptions& o, QWidget* parent) {
            ++made;
            return fake(o, parent);
        };
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        // The window owns the control as its parent, so the control is never deleted directly; the
        // geometry set next is what the first test reads back as 369 by 369.
        control = new media::PlayerControl(window.get(), Form1::playerStartupBlock(), factory);
        control->setGeometry(248, 88, 369, 369);
        window->show();
    }
    // Deleting the window destroys the control and its children; flushing deferred deletes then
    // removes objects queued with deleteLater, so none of them outlives this test into the next.
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A button of the control's bar, wherever the bar is shown.
    QToolButton* button(const char* name) const
    {
        // Searches every widget of the application rather than the window's children, because in
        // full screen the bar sits in a top-level window outside `window`; the result is null if
        // no widget has the name or it is not a QToolButton.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name))
                return qobject_cast<QToolButton*>(w);
        return nullptr;
    }
    // Top-level windows still on screen besides the test's own.
    int otherVisibleWindows() const
    {
        int n = 0;
        // Counts visible top-level widgets other than the test window; after leaving full screen
        // it must be 0.
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w != window.get() && w->isVisible();
        return n;
    }
    // Sends the four events Qt delivers for a double click: press, release, double click, release;
    // presses carry the button in the buttons state, releases carry Qt::NoButton.
    static void sendDoubleClick(QWidget* to, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, to->mapToGlobal(at), b, b, m);
        QCoreApplication::sendEvent(to, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, to->mapToGlobal(at), b, Qt::NoButton,
                            m);
        QCoreApplication::sendEvent(to, &release);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, to->mapToGlobal(at), b, b, m);
        QCoreApplication::sendEvent(to, &dbl);
        QMouseEvent release2(QEvent::MouseButtonRelease, at, to->mapToGlobal(at), b, Qt::NoButton,
                             m);
        QCoreApplication::sendEvent(to, &release2);
    }

    std::shared_ptr<FakeEngineLog> log;
    // Null until the factory runs, that is until the first setURL.
    FakeEngine* engine = nullptr;
    int made = 0;
    media::EngineFactory factory;
    std::unique_ptr<QWidget> window;
    media::PlayerControl* control = nullptr;
};

TEST_F(PlayerControlTest, MakesOneEngineAtTheFirstUrlWithTheStoredVolumeAndPassesUrlBytes)
{
    // Before any URL, no engine exists and nothing has been made.
    EXPECT_EQ(control->size(), QSize(369, 369));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(control->engine(), nullptr);
    EXPECT_EQ(control->playState(), media::psUndefined);

    Events events(control);
    const QByteArray first("/media/caf\xe9 \xff\xfe.mp3"); // not UTF-8
    const QByteArray second = QByteArray("/media/b.wav");
    // Two URLs in a row must make only one engine; both are opened on it in order.
    control->setURL(first);
    control->setURL(second);

    EXPECT_EQ(made, 1);
    ASSERT_NE(control->engine(), nullptr);
    // Volume 50 and mute off are expected from Form1::playerStartupBlock(), handed to the control
    // at construction and applied once the engine exists.
    EXPECT_EQ(log->volume, 50);
    EXPECT_FALSE(log->mute);
    ASSERT_EQ(log->opened.size(), 2u);
    EXPECT_EQ(log->opened[0], first);
    EXPECT_EQ(log->opened[1], second);
    EXPECT_EQ(control->URL(), second);
    EXPECT_EQ(control->playState(), media::psPlaying);
    ASSERT_FALSE(events.states.empty());
    EXPECT_EQ(events.states.back(), media::psPlaying);
    // The engine's video surface must be placed inside the control.
    EXPECT_TRUE(control->isAncestorOf(engine->videoSurface()));
}

TEST_F(PlayerControlTest, AnEngineThatCannotBeMadeLeavesTheControlIdle)
{
    // The lambda never returns; tk::raise throws the tk::Error the test then catches from setURL.
    auto failing = [](const media::EngineOptions&, QWidget*) -> std::unique_ptr<media::Engine> {
        tk::raise(tk::err::ActiveXCantCreate, QStringLiteral("no engine module"));
    };
    media::PlayerControl idle(window.get(), Form1::playerStartupBlock(), failing);
    try {
        idle.setURL("/media/a.mp3");
        ADD_FAILURE() << "setURL returned normally";
    } catch (const tk::Error& e) {
        EXPECT_EQ(e.number(), tk::err::ActiveXCantCreate);
    }
    // After the failure no URL is kept and the state stays undefined.
    EXPECT_EQ(idle.engine(), nullptr);
    EXPECT_EQ(idle.URL(), QByteArray());
    EXPECT_EQ(idle.playState(), media::psUndefined);
}

TEST_F(PlayerControlTest, LoopModeReachesTheEngineWhenAndAfterItIsMade)
{
    // Set before any engine exists, the mode is stored and must reach the engine when it is made;
    // log->loops holds every value pushed, so back() is the latest.
    control->settings().setMode(QStringLiteral("loop"), true);
    EXPECT_TRUE(control->settings().getMode(QStringLiteral("loop")));
    control->setURL("/media/a.mp3");
    ASSERT_FALSE(log->loops.empty());
    EXPECT_TRUE(log->loops.back());

    // Once an engine exists, a change must reach it at once.
    control->settings().setMode(QStringLiteral("loop"), false);
    EXPECT_FALSE(log->loops.back());
    EXPECT_FALSE(control->settings().getMode(QStringLiteral("loop")));
}

TEST_F(PlayerControlTest, UnknownModesRaiseInvalidProcedureCall)
{
    // Names are matched exactly: the empty name and "loop " with a trailing blank are refused like
    // unknown names, by setMode and getMode alike.
    for (const char* mode : {"shuffle", "autoRewind", "", "loop "}) {
        SCOPED_TRACE(mode);
        try {
            control->settings().setMode(QString::fromLatin1(mode), true);
            ADD_FAILURE() << "setMode accepted it";
        } catch (const tk::Error& e) {
            EXPECT_EQ(e.number(), tk::err::InvalidProcedureCall);
        }
        EXPECT_THROW(control->settings().getMode(QString::fromLatin1(mode)), tk::Error);
    }
    // The refused calls leave loop at its default of false.
    EXPECT_FALSE(control->settings().getMode(QStringLiteral("loop")));
}

// Each way out of full screen brings the display back into the control.
enum class Leave { EscapeKey, WriteFalse, BarButton };

class PlayerControlFullScreen : public PlayerControlTest,
                                public ::testing::WithParamInterface<Leave>
{
};

// Without a medium there is nothing to show full screen, so the request raises and the control
// stays in the test window.
TEST_F(PlayerControlTest, FullScreenWithoutAMediumIsRefused)
{
    try {
        control->setFullScreen(true);
        ADD_FAILURE() << "full screen without a medium was accepted";
    } catch (const tk::Error& e) {
        EXPECT_EQ(e.number(), tk::err::InvalidProcedureCall);
    }
    EXPECT_FALSE(control->fullScreen());
    EXPECT_EQ(control->window(), window.get());
}

TEST_P(PlayerControlFullScreen, MovesTheDisplayOutAndBack)
{
    control->setURL("/media/a.mp4");
    QWidget* surface = engine->videoSurface();
    Events events(control);

    control->setFullScreen(true);
    ASSERT_TRUE(control->fullScreen());
    // The surface's top-level window is the full-screen one, separate from the test window,
    // frameless and full screen.
    QWidget* full = surface->window();
    ASSERT_NE(full, window.get());
    EXPECT_FALSE(control->isAncestorOf(surface));
    EXPECT_TRUE(full->isVisible());
    EXPECT_TRUE(full->isFullScreen());
    EXPECT_TRUE(full->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(button("leaveFullScreen")->isVisibleTo(full));

    // Writing true again, or a double click on the picture, keeps full screen.
    control->setFullScreen(true);
    // A double click in full screen is still reported once, but neither toggles nor moves the
    // display.
    sendDoubleClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(events.clicks.size(), 1u);
    EXPECT_TRUE(control->fullScreen());
    EXPECT_EQ(surface->window(), full);

    switch (GetParam()) {
    case Leave::EscapeKey: {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &esc);
        break;
    }
    case Leave::WriteFalse:
        control->setFullScreen(false);
        break;
    case Leave::BarButton:
        button("leaveFullScreen")->click();
        break;
    }
    // Any widget queued for deletion by leaving full screen is deleted before otherVisibleWindows
    // counts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_FALSE(control->fullScreen());
    EXPECT_TRUE(control->isAncestorOf(surface));
    EXPECT_TRUE(surface->isVisibleTo(window.get()));
    EXPECT_EQ(otherVisibleWindows(), 0);
    EXPECT_FALSE(button("leaveFullScreen")->isVisibleTo(control));
}

// Gives each instance a readable name; "Unknown" is reached only for a value outside the three.
std::string leaveName(const ::testing::TestParamInfo<Leave>& info)
{
    switch (info.param) {
    case Leave::EscapeKey:
        return "EscapeKey";
    case Leave::WriteFalse:
        return "WriteFalse";
    case Leave::BarButton:
        return "BarButton";
    }
    return "Unknown";
}

// One instance for each way out of full screen.
INSTANTIATE_TEST_SUITE_P(Ways, PlayerControlFullScreen,
                         ::testing::Values(Leave::EscapeKey, Leave::WriteFalse, Leave::BarButton),
                         leaveName);

// The event carries four 32-bit integers, and so does its handler in the main window.
static_assert(std::is_same_v<decltype(&media::PlayerControl::DoubleClick),
                             void (media::PlayerControl::*)(qint32, qint32, qint32, qint32)>);
// Checked at compile time, so a change to either signature fails the build instead of breaking the
// connection between them.
static_assert(std::is_same_v<decltype(&Form1::FullScreenOnPlay),
                             void (Form1::*)(qint32, qint32, qint32, qint32)>);

TEST_F(PlayerControlTest, DoubleClickReportsButtonShiftAndPixelPosition)
{
    Events events(control);
    // Before any URL the plain display takes the double click.
    QWidget* placeholder = control->findChild<QWidget*>(QStringLiteral("placeholder"));
    ASSERT_NE(placeholder, nullptr);
    sendDoubleClick(placeholder, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    ASSERT_EQ(events.clicks.size(), 1u);
    // Left button is 1 and no modifiers is 0; the position is in pixels local to the placeholder.
    EXPECT_EQ(events.clicks[0], (Click{1, 0, 3, 4}));

    control->setURL("/media/a.mp4");
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        qint32 number, shift;
    };
    // Buttons map left 1, right 2, middle 4; modifiers map Shift 1, Control 2, Alt 4, so Alt with
    // Shift is 4 + 1 = 5.
    const Case cases[] = {
        {Qt::LeftButton, Qt::ShiftModifier, 1, 1},
        {Qt::RightButton, Qt::ControlModifier, 2, 2},
        {Qt::MiddleButton, Qt::AltModifier | Qt::ShiftModifier, 4, 5},
    };
    for (const Case& c : cases) {
        events.clicks.clear();
        sendDoubleClick(engine->videoSurface(), c.button, c.mods, QPoint(10, 20));
        ASSERT_EQ(events.clicks.size(), 1u);
        EXPECT_EQ(events.clicks[0], (Click{c.number, c.shift, 10, 20}));
    }
}

// A surface that forwards input from a native window of its own may deliver the second click
// of a double click as a plain press, with or without a double-click event after it.
TEST_F(PlayerControlTest, ASecondPressIsOneDoubleClickHoweverItIsDelivered)
{
    control->setURL("/media/a.mp4");
    QWidget* surface = engine->videoSurface();
    Events events(control);
    using T = QEvent::Type;
    const T P = QEvent::MouseButtonPress, R = QEvent::MouseButtonRelease,
            D = QEvent::MouseButtonDblClick;
    // Every sequence must give exactly one double click, so the third press of a triple click is
    // not a second one.
    const std::vector<std::vector<T>> sequences = {
        {P, R, D, R},       // as widgets get it
        {P, R, P, R},       // plain presses
        {P, R, P, D, R},    // a press and then the double-click event
        {P, R, P, R, P, R}, // a triple click
    };
    int x = 0;
    for (const auto& sequence : sequences) {
        events.clicks.clear();
        // x grows 50, 100, 150, 200, so each sequence lands away from the last and x / 50 numbers
        // it in the failure message.
        x += 50; // away from the clicks before
        for (T type : sequence) {
            const QPoint at(x, 7);
            QMouseEvent e(type, at, surface->mapToGlobal(at), Qt::LeftButton,
                          type == R ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(surface, &e);
        }
        EXPECT_EQ(events.clicks, (std::vector<Click>{{1, 0, x, 7}})) << "sequence " << x / 50;
    }
}

TEST_F(PlayerControlTest, TheBarPausesPlaysAndStops)
{
    control->setURL("/media/a.mp3");
    ASSERT_EQ(control->playState(), media::psPlaying);

    // playPause toggles: the first click pauses the playing medium, the second resumes it.
    button("playPause")->click();
    EXPECT_EQ(log->pauses, 1);
    EXPECT_EQ(control->playState(), media::psPaused);
    button("playPause")->click();
    EXPECT_EQ(log->plays, 1);
    EXPECT_EQ(control->playState(), media::psPlaying);

    Events events(control);
    button("stop")->click();
    EXPECT_EQ(log->stops, 1);
    EXPECT_EQ(control->playState(), media::psStopped);
    // Only the stop is seen, because events was built after the two toggles.
    EXPECT_EQ(events.states, std::vector<int>{media::psStopped});

    // Play after stop starts the medium again.
    button("playPause")->click();
    // Playing after stop opens the same URL again, so it appears twice among the opened media.
    EXPECT_EQ(log->opened, (std::vector<QByteArray>{"/media/a.mp3", "/media/a.mp3"}));
    EXPECT_EQ(control->playState(), media::psPlaying);
}

TEST_F(PlayerControlTest, TimesShowElapsedAndTotal)
{
    control->setURL("/media/a.mp3");
    auto* times = control->findChild<QLabel*>(QStringLiteral("times"));
    ASSERT_NE(times, nullptr);
    struct Case {
        double position, duration;
        const char* shown;
    };
    // Below an hour both times show as m:ss, and 65.9 shows as 1:05; once either reaches an hour
    // both show as h:mm:ss, so 3725 is 1:02:05 and 4000 is 1:06:40 beside a zero duration of
    // 0:00:00.
    const Case cases[] = {
        {0, 0, "0:00 / 0:00"},
        {65.9, 185, "1:05 / 3:05"},
        {5, 3725, "0:00:05 / 1:02:05"},
        {4000, 0, "1:06:40 / 0:00:00"},
    };
    for (const Case& c : cases) {
        // The fake engine reports duration, then position, as a real engine would, and the label
        // must show both.
        engine->events().duration(c.duration);
        engine->events().position(c.position);
        EXPECT_EQ(times->text(), QString::fromLatin1(c.shown));
    }
}

} // namespace
