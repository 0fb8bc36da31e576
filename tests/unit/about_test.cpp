// The About window as the "KTQ" button opens it: one window however often it is clicked, closed by
// OK, Enter, Escape or its close box, shown fresh from its definition the next time, and keeping
// the program alive after the main window has gone.

#include "about/frmAbout.h"
#include "player/Form1.h"
#include "support/FakeEngine.h"
#include "toolkit/WindowFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// Each test builds the main form on a fake engine and records both every toolkit error and every
// time the last window goes. TearDown then requires that no error was recorded.
class AboutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Errors are collected instead of reported, so the check in TearDown shows them.
        tk::setErrorReporter(
            [this](const char*, const tk::Error& e) { errors.push_back(e.number()); });
        // Counts last-window events; programEnds tells whether the program would have ended.
        tk::Form::setLastWindowHook([this] { ++programEnds; });
        form = std::make_unique<Form1>(
            testing_support::fakeEngineFactory(std::make_shared<testing_support::FakeEngineLog>()));
        form->Load();
        // Stopped so that nothing it fires runs during the tests' event processing.
        form->Timer1->stop();
    }
    void TearDown() override
    {
        // theAboutWindow() returns one shared object, so it is unloaded here and the next test
        // starts with it unloaded.
        if (about().isLoaded())
            about().Unload();
        form.reset();
        settle();
        // Both hooks capture `this`, so they are replaced before the fixture goes.
        tk::Form::setLastWindowHook([] {});
        tk::setErrorReporter({});
        EXPECT_TRUE(errors.empty());
    }
    static frmAbout& about() { return theAboutWindow(); }
    static void settle()
    {
        QApplication::processEvents();
        // Deletions queued with deleteLater are carried out here, so a QPointer to a closed window
        // is null afterwards.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static std::vector<QWidget*> aboutWindowsOnScreen()
    {
        std::vector<QWidget*> shown;
        // Searches the whole screen by title, so a second copy would be counted even if
        // theAboutWindow() returned only one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "About KTQ")
                shown.push_back(w);
        return shown;
    }
    void clickKtq()
    {
        form->Command3->click();
        settle();
    }

    std::unique_ptr<Form1> form;
    std::vector<int> errors;
    int programEnds = 0;
};

TEST_F(AboutTest, OpensAsItsDefinitionSays)
{
    clickKtq();
    ASSERT_TRUE(about().isLoaded());
    tk::FormWidget* w = about().window();
    EXPECT_EQ(w->windowTitle(), "About KTQ");
    EXPECT_EQ(w->geometry(), QRect(156, 129, 327, 201));
    // Equal minimum and maximum sizes make the window fixed at its defined size.
    EXPECT_EQ(w->minimumSize(), QSize(327, 201));
    EXPECT_EQ(w->maximumSize(), QSize(327, 201));
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(tk::skipsTaskbar(*w));
    EXPECT_EQ(w->parentWidget(), nullptr) << "no owner";
    EXPECT_FALSE(w->isModal());

    EXPECT_EQ(about().picIcon->geometry(), QRect(0, 8, 324, 154));
    EXPECT_EQ(about().picIcon->pixmap().size(), QSize(320, 150));
    EXPECT_EQ(about().cmdOK->geometry(), QRect(240, 175, 84, 23));
    EXPECT_EQ(about().cmdOK->text(), "OK");
    EXPECT_EQ(about().lblDisclaimer->text(), "Vorendal Media Player 2.0.31.4");
    EXPECT_EQ(about().lblDisclaimer->geometry(), QRect(17, 175, 258, 15));

    // Of the two lines only the stub between the picture box and the right edge shows: white
    // (the wider line, drawn last) on the highlight background.
    const QImage shot = w->grab().toImage();
    const QColor highlight = w->palette().color(QPalette::Highlight);
    EXPECT_EQ(shot.pixelColor(325, 152), QColor(255, 255, 255));
    EXPECT_EQ(shot.pixelColor(325, 140), highlight);
    EXPECT_EQ(shot.pixelColor(100, 172), highlight);
    // The label's text is white.
    const QImage label = about().lblDisclaimer->grab().toImage();
    bool white = false;
    // Stops at the first white pixel found.
    for (int x = 0; x < label.width() && !white; ++x)
        for (int y = 0; y < label.height() && !white; ++y)
            white = label.pixelColor(x, y) == QColor(255, 255, 255);
    EXPECT_TRUE(white);
}

TEST_F(AboutTest, TwoClicksGiveOneWindow)
{
    const int loadedBefore = tk::Form::loadedCount();
    clickKtq();
    QPointer<QWidget> first = about().window();
    clickKtq();
    // The same object both times; had the first been destroyed, `first` would be null.
    EXPECT_EQ(about().window(), first.data());
    // Exactly one more loaded form than before the clicks, not two.
    EXPECT_EQ(tk::Form::loadedCount(), loadedBefore + 1);
    EXPECT_EQ(aboutWindowsOnScreen().size(), 1u);
    EXPECT_TRUE(form->Visible()) << "the main window stays";
}

TEST_F(AboutTest, OkEnterEscapeAndTheCloseBoxCloseItAndTheNextClickShowsItAfresh)
{
    const int loadedBefore = tk::Form::loadedCount();
    // Each way of closing runs in turn, and SCOPED_TRACE names it in any failure.
    struct Way {
        const char* what;
        std::function<void(frmAbout&)> close;
    } const ways[] = {
        {"OK", [](frmAbout& a) { a.cmdOK->click(); }},
        {"Enter",
         [](frmAbout& a) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             // The key goes to the focused widget, as a real key press would.
             QApplication::sendEvent(a.window()->focusWidget(), &key);
         }},
        {"Enter on the keypad",
         [](frmAbout& a) {
             // The keypad's Enter carries the keypad modifier, which makes it a separate case from
             // Return.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
             QApplication::sendEvent(a.window()->focusWidget(), &key);
         }},
        {"Escape",
         [](frmAbout& a) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(a.window()->focusWidget(), &key);
         }},
        {"close box", [](frmAbout& a) { a.window()->close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        clickKtq();
        ASSERT_TRUE(about().isLoaded());
        QPointer<QWidget> shown = about().window();
        // Moved away and its label changed: nothing of this carries over to the next showing.
        shown->move(400, 300);
        about().lblDisclaimer->setText("changed");

        way.close(about());
        settle();
        // Closing unloads the form rather than only hiding it.
        EXPECT_FALSE(about().isLoaded());
        EXPECT_TRUE(shown.isNull()) << "the window and its controls are gone";
        // After unloading, the control pointers are reset to null.
        EXPECT_EQ(about().cmdOK, nullptr);
        EXPECT_EQ(tk::Form::loadedCount(), loadedBefore);
        EXPECT_TRUE(aboutWindowsOnScreen().empty());

        clickKtq();
        ASSERT_TRUE(about().isLoaded());
        // The move made before closing is gone: the window is back at its defined position.
        EXPECT_EQ(about().window()->geometry().topLeft(), QPoint(156, 129));
        EXPECT_EQ(about().lblDisclaimer->text(), "Vorendal Media Player 2.0.31.4");
        EXPECT_EQ(about().window()->focusWidget(), about().cmdOK);
        EXPECT_TRUE(about().window()->isActiveWindow());
        EXPECT_EQ(QApplication::focusWidget(), about().cmdOK);
        // Unloaded so the next round starts from an unloaded window.
        about().Unload();
        settle();
    }
    EXPECT_EQ(programEnds, 0) << "the main window is still loaded";
}

TEST_F(AboutTest, TheProgramLivesOnUntilTheAboutWindowClosesToo)
{
    clickKtq();
    form->mPopExit_Click(); // "&Exit" unloads the main window
    settle();
    // The main window is unloaded, yet the About window remains loaded and on screen.
    EXPECT_FALSE(form->isLoaded());
    EXPECT_TRUE(about().isLoaded());
    EXPECT_EQ(aboutWindowsOnScreen().size(), 1u);
    EXPECT_EQ(programEnds, 0);

    about().cmdOK->click();
    settle();
    // Only now, with the last loaded window gone, does the last-window hook fire.
    EXPECT_EQ(programEnds, 1);
}

TEST_F(AboutTest, HidingTheMainWindowLeavesTheAboutWindowOnScreen)
{
    clickKtq();
    // Hiding, unlike unloading, leaves the main form loaded.
    form->Hide();
    settle();
    EXPECT_EQ(aboutWindowsOnScreen().size(), 1u);
}

} // namespace
