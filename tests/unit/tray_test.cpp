// The main window's tray presence on the offscreen platform: the record handed to the
// notification-area service, byte for byte; the decoding of the icon's notifications; minimising
// to the tray and restoring; the tray menu; the icon's own mouse actions; and that pointer motion
// over the window does nothing. The tray itself is stood in for (the offscreen platform has none):
// the service's icon exists but is not drawn, and the icon's window in an XEmbed tray is stood in
// for by a window that, as the toolkit's own, reports an activation at the press. The mouse
// reaches it as the window system's events; the desktop test clicks a real icon.

#include "platform/CodePage.h"
#include "platform/NotifyIcon.h"
#include "player/Form1.h"
#include "support/FakeEngine.h"
#include "toolkit/Screen.h"
#include "tray/Module1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The toolkit's entry for input from the window system (as its test library uses it): the event
// goes through the whole of the toolkit's handling, double-click detection included, at once.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace
{

struct Reported {
    std::string source;
    int number;
};

// What became of a popup menu opened while an action ran.
struct Popup {
    bool opened = false;
    QStringList items;
    QString defaultItem;
    QPoint position;
};

// Runs `action`. A popup menu that opens meanwhile is recorded, and then `choose` is picked from
// it with the keyboard (Enter on that item), or the menu is dismissed with Escape when `choose` is
// empty.
Popup runWithPopup(const std::function<void()>& action, const QString& choose = {})
{
    Popup seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || seen.opened)
            return;
        seen.opened = true;
        seen.position = menu->pos();
        QAction* pick = nullptr;
        for (QAction* a : menu->actions()) {
            seen.items << a->text();
            if (a == menu->defaultAction())
                seen.defaultItem = a->text();
            if (a->text() == choose)
                pick = a;
        }
        if (pick)
            menu->setActiveAction(pick);
        QKeyEvent key(QEvent::KeyPress, pick ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(menu, &key);
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

// The toolkit's window for a tray icon in an XEmbed tray: found by its name, and, left to itself,
// it reports the icon's activations when a button is pressed.
class IconWindowStandIn : public QWidget
{
public:
    IconWindowStandIn() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("QSystemTrayIconSys"));
        setGeometry(0, 0, 22, 22);
        show();
    }
    QPointer<QSystemTrayIcon> icon;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!icon)
            return;
        if (e->button() == Qt::LeftButton)
            emit icon->activated(QSystemTrayIcon::Trigger);
        else if (e->button() == Qt::RightButton)
            emit icon->activated(QSystemTrayIcon::Context);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (icon && e->button() == Qt::LeftButton)
            emit icon->activated(QSystemTrayIcon::DoubleClick);
    }
};

class TestForm1 : public Form1
{
public:
    TestForm1(media::EngineFactory factory, int scaleMode)
        : Form1(std::move(factory)), scaleMode_(scaleMode)
    {
    }

protected:
    void Definition(tk::FormWidget& window) override
    {
        Form1::Definition(window);
        setScaleMode(scaleMode_);
    }

private:
    int scaleMode_;
};

class TrayTest : public ::testing::Test
{
protected:
    void SetUp() override { start(true, tk::vbTwips); }
    void TearDown() override
    {
        form.reset();
        QApplication::processEvents();
        tk::setErrorReporter({});
        platform::setTrayHostForTesting(std::nullopt);
    }

    void start(bool trayHost, int scaleMode)
    {
        form.reset();
        reported.clear();
        tk::setErrorReporter([this](const char* source, const tk::Error& e) {
            reported.push_back({source, e.number()});
        });
        lastWindowGone = false;
        tk::Form::setLastWindowHook([this] { lastWindowGone = true; });
        platform::setTrayHostForTesting(trayHost);
        iconWindow = trayHost ? std::make_unique<IconWindowStandIn>() : nullptr;
        log = std::make_shared<testing_support::FakeEngineLog>();
        form = std::make_unique<TestForm1>(testing_support::fakeEngineFactory(log), scaleMode);
        form->Load();
        form->Timer1->stop();
        hWnd = form->hWnd();
        if (iconWindow)
            iconWindow->icon = platform::notifyIconOf(hWnd, 1);
    }

    // A mouse event on the icon's window as the window system delivers it, at `at` in the window,
    // `ms` milliseconds after the previous one; then the queue drained.
    void mouseOnIcon(QEvent::Type type, Qt::MouseButton button, QPoint at = {11, 11}, int ms = 1000)
    {
        static int timestamp = 0;
        timestamp += ms;
        static Qt::MouseButtons held;
        held = type == QEvent::MouseButtonPress ? held | button : held & ~button;
        QWindow* window = iconWindow->windowHandle();
        qt_handleMouseEvent(window, QPointF(at), window->mapToGlobal(QPointF(at)), held, button,
                            type, Qt::NoModifier, timestamp);
        QApplication::processEvents();
    }
    // A click on the icon: press and release, one second after the last event.
    void clickIcon(Qt::MouseButton button)
    {
        mouseOnIcon(QEvent::MouseButtonPress, button);
        mouseOnIcon(QEvent::MouseButtonRelease, button, {11, 11}, 60);
    }

    // As the user minimises the window.
    void minimise()
    {
        form->window()->setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
    }
    bool shownNormal() const
    {
        return form->isLoaded() && form->Visible() && form->WindowState() == tk::vbNormal;
    }
    bool hiddenMinimised() const
    {
        return form->isLoaded() && !form->Visible() && form->WindowState() == tk::vbMinimized;
    }
    // A notification of the icon as the service sends it, then the queue drained.
    void notify(std::int32_t mouseMessage)
    {
        form->sendMessage(tk::Form::WM_MOUSEMOVE, 1, mouseMessage);
        QApplication::processEvents();
    }

    std::shared_ptr<testing_support::FakeEngineLog> log;
    std::unique_ptr<IconWindowStandIn> iconWindow; // destroyed after the form
    std::unique_ptr<Form1> form;
    std::int32_t hWnd = 0;
    std::vector<Reported> reported;
    bool lastWindowGone = false;
};

// ---- The record and its 8-bit form ------------------------------------------------------------

TEST_F(TrayTest, LoadHandsTheServiceTheRecordByteForByte)
{
    const NOTIFYICONDATA& d = Module1::TrayIconData;
    EXPECT_EQ(d.hWnd, hWnd);
    ASSERT_NE(d.hIcon, 0);
    EXPECT_EQ(d.hIcon, form->Icon());

    const platform::NotifyIconDataA bytes = toAnsiForm(d);
    std::vector<std::uint8_t> expected;
    for (std::int32_t v : {88, hWnd, 1, 7, 512, form->Icon()})
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    for (char c : std::string("KTQ"))
        expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
    expected.insert(expected.end(), 60, 32);
    ASSERT_EQ(expected.size(), 88u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

    // The service shows the window's own picture and the tip up to the byte 0.
    QSystemTrayIcon* icon = platform::notifyIconOf(hWnd, 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("KTQ"));
    EXPECT_EQ(icon->icon().cacheKey(), form->window()->windowIcon().cacheKey());
    EXPECT_TRUE(reported.empty());
}

TEST(TrayRecord, TipGoesThroughTheAnsiCodePage)
{
    NOTIFYICONDATA d;
    d.cbSize = -2; // every byte of the integers counts, the sign too
    assignFixed(d.szTip, u"\u00c4\u20ac\u2713\U0001F600x");
    const platform::NotifyIconDataA bytes = toAnsiForm(d);
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[3], 0xFF);
    // A-umlaut is 0xC4, the euro sign 0x80; a check mark has no byte and becomes '?', and so does
    // each half of an emoji: the field keeps its 64 bytes.
    const std::vector<std::uint8_t> tip(bytes.begin() + 24, bytes.begin() + 31);
    EXPECT_EQ(tip, (std::vector<std::uint8_t>{0xC4, 0x80, '?', '?', '?', 'x', ' '}));
    EXPECT_EQ(bytes[87], ' ');

    const NOTIFYICONDATA back = fromAnsiForm(bytes);
    EXPECT_EQ(back.cbSize, -2);
    EXPECT_EQ(back.szTip[0], u'\u00c4');
    EXPECT_EQ(back.szTip[1], u'\u20ac');
    EXPECT_EQ(platform::fromAnsi("\x9f\xff"), QStringLiteral("\u0178\u00ff"));
}

TEST_F(TrayTest, TheServiceRefusesWhatItCannotShow)
{
    platform::NotifyIconDataA bytes = toAnsiForm(Module1::TrayIconData);
    // The icon is there already.
    EXPECT_EQ(platform::Shell_NotifyIconA(platform::NIM_ADD, bytes), 0);
    NOTIFYICONDATA other = Module1::TrayIconData;
    other.uID = 2;
    other.cbSize = 80;
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, other), 0);
    other.cbSize = 88;
    other.hWnd = hWnd + 1; // no window of ours
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, other), 0);
    other.hWnd = hWnd;
    other.hIcon = 12345; // no picture
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, other), 0);
    EXPECT_EQ(platform::notifyIconOf(hWnd, 2), nullptr);
    EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, other), 0);
    EXPECT_EQ(Shell_NotifyIconA(1, other), 0); // a message the service does not take
    EXPECT_NE(platform::notifyIconOf(hWnd, 1), nullptr);
}

// ---- Minimise to tray and the way back --------------------------------------------------------

TEST_F(TrayTest, MinimisingHidesTheWindowWhichStaysMinimised)
{
    ASSERT_TRUE(shownNormal());
    minimise();
    EXPECT_TRUE(hiddenMinimised());
    QApplication::processEvents();
    EXPECT_TRUE(hiddenMinimised());
    EXPECT_NE(platform::notifyIconOf(hWnd, 1), nullptr);
    // Any other state leaves the window where it is.
    form->Show();
    form->setWindowState(tk::vbNormal);
    form->setWindowState(tk::vbMaximized);
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(reported.empty());
}

TEST_F(TrayTest, RestoreBringsAHiddenWindowBackShownAndNormal)
{
    minimise();
    ASSERT_TRUE(hiddenMinimised());
    form->mPopRestore->raiseClick();
    EXPECT_TRUE(shownNormal());
    QApplication::processEvents();
    EXPECT_TRUE(form->window()->isActiveWindow());
    EXPECT_TRUE(reported.empty());
}

TEST_F(TrayTest, RestoreOnAShownWindowOnlyBringsItToTheFrontInTheNormalState)
{
    for (int state : {tk::vbNormal, tk::vbMaximized}) {
        form->setWindowState(state);
        QWidget other;
        other.show();
        other.activateWindow();
        QApplication::processEvents();
        ASSERT_FALSE(form->window()->isActiveWindow());
        const QRect before = form->window()->normalGeometry();
        notify(514);
        EXPECT_TRUE(shownNormal()) << state;
        EXPECT_TRUE(form->window()->isActiveWindow()) << state;
        EXPECT_EQ(form->window()->geometry(), before) << state;
    }
}

// A double click on the icon arrives as press, release, double click, release: 514, 515 and 514
// each run the restore steps, and the window ends shown, normal and in front.
TEST_F(TrayTest, DoubleClickOnTheIconRunsTheRestoreStepsThreeTimes)
{
    using T = QEvent::Type;
    ASSERT_EQ(platform::notifyIconWindowOf(hWnd, 1), iconWindow.get());
    struct Step {
        T type;
        int ms; // after the event before
        bool restores;
    } const steps[] = {{T::MouseButtonPress, 1000, false},
                       {T::MouseButtonRelease, 60, true},
                       {T::MouseButtonPress, 60, true}, // the double click
                       {T::MouseButtonRelease, 60, true}};

    minimise();
    for (const Step& s : steps)
        mouseOnIcon(s.type, Qt::LeftButton, {11, 11}, s.ms);
    QApplication::processEvents();
    EXPECT_TRUE(shownNormal());
    EXPECT_TRUE(form->window()->isActiveWindow());

    // Hiding the window again after each event shows every run of the restore steps.
    int restores = 0;
    minimise();
    for (const Step& s : steps) {
        mouseOnIcon(s.type, Qt::LeftButton, {11, 11}, s.ms);
        EXPECT_EQ(shownNormal(), s.restores) << restores;
        if (shownNormal()) {
            ++restores;
            minimise();
        }
        ASSERT_TRUE(hiddenMinimised());
    }
    EXPECT_EQ(restores, 3);
    EXPECT_TRUE(reported.empty());
}

// ---- Decoding of the notifications ------------------------------------------------------------

enum class Outcome { Nothing, Restore, Menu };

struct DecodeCase {
    int scaleMode;
    double x; // in the window's units
    Outcome outcome;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << (c.scaleMode == tk::vbPixels ? "pixels " : "twips ") << c.x;
}

class TrayDecodeTest : public TrayTest, public ::testing::WithParamInterface<DecodeCase>
{
};

// In twips X is the pixel value times 15 (96 dpi); halfway values go to the even integer.
const DecodeCase kDecodeCases[] = {
    {tk::vbTwips, 514 * 15, Outcome::Restore},
    {tk::vbTwips, 515 * 15, Outcome::Restore},
    {tk::vbTwips, 517 * 15, Outcome::Menu},
    {tk::vbTwips, 512 * 15, Outcome::Nothing},
    {tk::vbTwips, 513 * 15, Outcome::Nothing},
    {tk::vbTwips, 516 * 15, Outcome::Nothing},
    {tk::vbTwips, 518 * 15, Outcome::Nothing},
    {tk::vbTwips, 513.5 * 15, Outcome::Restore}, // 514
    {tk::vbTwips, 516.5 * 15, Outcome::Nothing}, // 516, not 517
    {tk::vbTwips, 517.5 * 15, Outcome::Nothing}, // 518
    {tk::vbTwips, 517.4 * 15, Outcome::Menu},
    {tk::vbTwips, 514, Outcome::Nothing}, // a pixel value is not divided back
    {tk::vbPixels, 514, Outcome::Restore},
    {tk::vbPixels, 515, Outcome::Restore},
    {tk::vbPixels, 517, Outcome::Menu},
    {tk::vbPixels, 516.5, Outcome::Nothing},
    {tk::vbPixels, 514.5, Outcome::Restore},
    {tk::vbPixels, 517 * 15, Outcome::Nothing},
};

TEST_P(TrayDecodeTest, NotificationNumberDecidesAlone)
{
    const DecodeCase c = GetParam();
    ASSERT_EQ(tk::Screen::TwipsPerPixelX(), 15.0f);
    start(true, c.scaleMode);
    minimise();
    ASSERT_TRUE(hiddenMinimised());
    qint16 button = 2, shift = 7;
    float x = static_cast<float>(c.x), y = 5130.0f;
    const Popup popup = runWithPopup([&] {
        tk::dispatch("Form_MouseMove", [&] { form->Form_MouseMove(button, shift, x, y); });
    });
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(popup.opened, c.outcome == Outcome::Menu);
    if (c.outcome == Outcome::Restore)
        EXPECT_TRUE(shownNormal());
    else
        EXPECT_TRUE(hiddenMinimised()); // the dismissed menu leaves it hidden too
    // The handler changes none of its arguments.
    EXPECT_EQ(x, static_cast<float>(c.x));
    EXPECT_EQ(button, 2);
    EXPECT_EQ(y, 5130.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, TrayDecodeTest, ::testing::ValuesIn(kDecodeCases));

TEST_F(TrayTest, ANumberBeyondThe32BitRangeEndsTheHandlerWithOverflow)
{
    minimise();
    qint16 b = 0, s = 0;
    float x = 1e12f, y = 0;
    tk::dispatch("Form_MouseMove", [&] { form->Form_MouseMove(b, s, x, y); });
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].source, "Form_MouseMove");
    EXPECT_EQ(reported[0].number, tk::err::Overflow);
    EXPECT_TRUE(hiddenMinimised());
}

// ---- The tray menu ----------------------------------------------------------------------------

TEST_F(TrayTest, RightReleaseOpensTheMenuAtThePointerWithRestoreInBold)
{
    minimise();
    QCursor::setPos(100, 120);
    const Popup popup = runWithPopup([&] { notify(517); });
    ASSERT_TRUE(popup.opened);
    EXPECT_EQ(popup.items, (QStringList{QStringLiteral("&Restore"), QStringLiteral("&Exit")}));
    EXPECT_EQ(popup.defaultItem, QStringLiteral("&Restore"));
    EXPECT_EQ(popup.position, QCursor::pos());
    EXPECT_TRUE(hiddenMinimised());
    EXPECT_NE(platform::notifyIconOf(hWnd, 1), nullptr);
}

TEST_F(TrayTest, RestoreFromTheMenuShowsTheWindow)
{
    minimise();
    const Popup popup = runWithPopup([&] { notify(517); }, QStringLiteral("&Restore"));
    ASSERT_TRUE(popup.opened);
    EXPECT_TRUE(shownNormal());
    EXPECT_TRUE(reported.empty());
}

TEST_F(TrayTest, ExitFromTheMenuUnloadsTheWindowAndRemovesTheIcon)
{
    minimise();
    const Popup popup = runWithPopup([&] { notify(517); }, QStringLiteral("&Exit"));
    ASSERT_TRUE(popup.opened);
    QApplication::processEvents(); // the window goes once the handler has returned
    EXPECT_FALSE(form->isLoaded());
    EXPECT_EQ(platform::notifyIconOf(hWnd, 1), nullptr);
    EXPECT_TRUE(lastWindowGone);
    EXPECT_TRUE(reported.empty());
    // The record keeps what the load wrote.
    EXPECT_EQ(Module1::TrayIconData.hWnd, hWnd);
    EXPECT_EQ(Module1::TrayIconData.uID, 1);
}

TEST_F(TrayTest, AnotherLoadedWindowKeepsTheProgramRunningAfterExit)
{
    struct Other : tk::Form {
        void Definition(tk::FormWidget&) override {}
    } other;
    other.Load();
    form->mPopExit->raiseClick();
    EXPECT_FALSE(form->isLoaded());
    EXPECT_FALSE(lastWindowGone);
    other.Unload();
    EXPECT_TRUE(lastWindowGone);
}

// ---- The icon's own actions -------------------------------------------------------------------

// The icon acts when a button is released over it, never at the press.
TEST_F(TrayTest, TheIconActsOnTheReleaseOverItAndNotOnThePress)
{
    ASSERT_EQ(platform::notifyIconWindowOf(hWnd, 1), iconWindow.get());
    using T = QEvent::Type;

    // Left: nothing at the press, the restore steps at the release.
    minimise();
    mouseOnIcon(T::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(hiddenMinimised());
    mouseOnIcon(T::MouseButtonRelease, Qt::LeftButton, {11, 11}, 300);
    EXPECT_TRUE(shownNormal());

    // A press dragged off the icon and released there is no click, for either button.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        minimise();
        const Popup popup = runWithPopup([&] {
            mouseOnIcon(T::MouseButtonPress, button);
            mouseOnIcon(T::MouseButtonRelease, button, {60, 11}, 300);
            mouseOnIcon(T::MouseButtonPress, Qt::MiddleButton); // and the middle button acts not
            mouseOnIcon(T::MouseButtonRelease, Qt::MiddleButton, {11, 11}, 60);
        });
        EXPECT_FALSE(popup.opened) << button;
        EXPECT_TRUE(hiddenMinimised()) << button;
    }

    // Right: no menu at the press; the menu at the release, at the pointer; "&Exit" from it.
    QCursor::setPos(100, 120);
    Popup popup = runWithPopup([&] { mouseOnIcon(T::MouseButtonPress, Qt::RightButton); });
    EXPECT_FALSE(popup.opened);
    EXPECT_TRUE(hiddenMinimised());
    popup = runWithPopup(
        [&] {
            mouseOnIcon(T::MouseButtonRelease, Qt::RightButton, {11, 11}, 300);
        },
        QStringLiteral("&Exit"));
    EXPECT_TRUE(popup.opened);
    EXPECT_EQ(popup.position, QCursor::pos());
    QApplication::processEvents();
    EXPECT_FALSE(form->isLoaded());
    EXPECT_EQ(platform::notifyIconOf(hWnd, 1), nullptr);
    EXPECT_TRUE(reported.empty());
}

// A tray that reports the clicks itself (StatusNotifierItem) has no window of ours: its
// activation restores the window and its context request opens the menu.
TEST_F(TrayTest, ATrayThatReportsClicksItselfStillReachesTheWindow)
{
    QSystemTrayIcon* icon = platform::notifyIconOf(hWnd, 1);
    ASSERT_NE(icon, nullptr);
    minimise();
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(hiddenMinimised()); // posted: nothing happens inside the icon's own signal
    QApplication::processEvents();
    EXPECT_TRUE(shownNormal());
    minimise();
    const Popup popup = runWithPopup([&] {
        emit icon->activated(QSystemTrayIcon::Context);
        QApplication::processEvents();
    });
    EXPECT_TRUE(popup.opened);
    EXPECT_TRUE(hiddenMinimised());
}

TEST_F(TrayTest, ClosingTheWindowFromItsFrameRemovesTheIcon)
{
    ASSERT_NE(platform::notifyIconOf(hWnd, 1), nullptr);
    form->window()->close();
    EXPECT_FALSE(form->isLoaded());
    EXPECT_EQ(platform::notifyIconOf(hWnd, 1), nullptr);
    EXPECT_TRUE(lastWindowGone);
}

TEST_F(TrayTest, WithoutATrayTheAddIsRefusedSilentlyAndMinimisingStillHides)
{
    start(false, tk::vbTwips);
    EXPECT_EQ(platform::notifyIconOf(hWnd, 1), nullptr);
    EXPECT_EQ(Module1::TrayIconData.hWnd, hWnd); // filled all the same
    EXPECT_TRUE(shownNormal());
    minimise();
    EXPECT_TRUE(hiddenMinimised());
    form->Unload(); // the delete fails, silently, and the unload goes on
    EXPECT_FALSE(form->isLoaded());
    EXPECT_TRUE(reported.empty());
}

// ---- Pointer motion over the window -----------------------------------------------------------

// The strip above the player, between the check boxes and the buttons, is bare window: moving the
// pointer over it at 514, 515 or 517 px must neither restore the window nor open the tray menu.
TEST_F(TrayTest, PointerMotionOverTheWindowDoesNothing)
{
    tk::FormWidget* w = form->window();
    form->setWindowState(tk::vbMaximized);
    QApplication::processEvents();
    for (int x : {514, 515, 517}) {
        const QPoint local(x, 40);
        ASSERT_EQ(w->childAt(local), nullptr) << x;
        const Popup popup = runWithPopup([&] {
            QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QGuiApplication::sendEvent(w->windowHandle(), &move);
            QApplication::processEvents();
        });
        EXPECT_FALSE(popup.opened) << x;
        EXPECT_EQ(form->WindowState(), tk::vbMaximized) << x;
    }
}

} // namespace
