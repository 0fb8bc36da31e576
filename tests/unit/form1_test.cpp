// The player window's own rules, against its real widgets with a scriptable engine behind the
// player control: the window definition, the folder chain, playing the chosen file, the
// once-a-second auto-advance, and which handlers pass over errors and which end on them.

#include "media/PlayerControl.h"
#include "player/Form1.h"
#include "support/FakeEngine.h"
#include "support/FocusChain.h"
#include "toolkit/Screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using testing_support::FakeEngine;
using testing_support::FakeEngineLog;

namespace
{

struct Reported {
    std::string source;
    int number;
};

class Form1Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        tk::setErrorReporter([this](const char* source, const tk::Error& e) {
            reported.push_back({source, e.number()});
        });
        tk::Form::setLastWindowHook([] {});
        log = std::make_shared<FakeEngineLog>();
        form = std::make_unique<Form1>(testing_support::fakeEngineFactory(log, &engine));
        form->Load();
        form->Timer1->stop(); // ticks are driven by hand
    }
    void TearDown() override
    {
        form.reset();
        tk::setErrorReporter({});
    }

    QByteArray folder(const QString& name = {}) const
    {
        return QFile::encodeName(name.isEmpty() ? dir.path() : dir.filePath(name));
    }
    void touch(const QString& name) const
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Fills the folder and moves the folder list there; the file list follows it.
    void openFolderWith(const std::vector<QString>& names)
    {
        for (const QString& n : names)
            touch(n);
        form->Dir1->setPath(folder());
        ASSERT_EQ(form->List1->Path(), folder());
        ASSERT_EQ(form->List1->ListCount(), static_cast<int>(names.size()));
    }
    void tick()
    {
        tk::dispatch("Timer1_Timer", [this] { form->Timer1_Timer(); });
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeEngineLog> log;
    FakeEngine* engine = nullptr;
    std::unique_ptr<Form1> form;
    std::vector<Reported> reported;
};

TEST_F(Form1Test, WindowDefinition)
{
    tk::FormWidget* w = form->window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vorendal Media Player 2 - KTQ"));
    EXPECT_EQ(w->geometry(), QRect(223, 212, 615, 459));
    EXPECT_EQ(form->ScaleMode(), tk::vbTwips);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w->windowIcon().availableSizes().value(0), QSize(320, 150));

    struct Place {
        QWidget* control;
        QRect rect;
        QString caption;
    };
    const Place places[] = {
        {form->Drive1, {8, 0, 233, 21}, {}},
        {form->Dir1, {8, 24, 233, 141}, {}},
        {form->List1, {8, 168, 233, 292}, {}},
        {form->WindowsMediaPlayer1, {248, 88, 369, 369}, {}},
        {form->Check2, {248, 56, 89, 17}, "Continue List"},
        {form->Check1, {248, 72, 89, 17}, "Repeat Track"},
        {form->Command3, {544, 8, 73, 25}, "KTQ"},
        {form->Command2, {544, 32, 73, 33}, "SHOP VORENDAL"},
        {form->Command1, {544, 64, 73, 25}, "Full screen"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.control->metaObject()->className());
        EXPECT_EQ(p.control->geometry(), p.rect);
        if (auto* b = qobject_cast<QAbstractButton*>(p.control)) {
            EXPECT_EQ(b->text(), p.caption);
        }
    }
    EXPECT_FALSE(form->Check1->isChecked());
    EXPECT_FALSE(form->Check2->isChecked());
    EXPECT_EQ(form->List1->Pattern(), Form1::kFilePattern);
    EXPECT_EQ(Form1::kFilePattern.size(), 137);
    EXPECT_EQ(form->Timer1->interval(), 1000);

    // The menu: never a menu bar; "&Restore" then "&Exit" under "&SysTray".
    EXPECT_EQ(form->mPopupSys->Caption(), QStringLiteral("&SysTray"));
    EXPECT_FALSE(form->mPopupSys->Visible());
    ASSERT_EQ(form->mPopupSys->items().size(), 2);
    EXPECT_EQ(form->mPopupSys->items()[0]->Caption(), QStringLiteral("&Restore"));
    EXPECT_EQ(form->mPopupSys->items()[1]->Caption(), QStringLiteral("&Exit"));
}

// Tab and Shift+Tab as the user presses them go round the defined chain, each control once, with
// no other stop: when the window opens, and after a file has played on a display that takes the
// focus. A click into the display, then Tab or Shift+Tab, goes on from the player's place.
TEST_F(Form1Test, TabVisitsEveryControlOnceInTheDefinedOrderBeforeAndAfterPlaying)
{
    const std::vector<QWidget*> order = {form->Dir1,     form->List1,  form->WindowsMediaPlayer1,
                                         form->Command1, form->Drive1, form->Command2,
                                         form->Command3, form->Check1, form->Check2};
    const int n = static_cast<int>(order.size());
    // Two rounds from Dir1, forwards, then backwards.
    std::vector<QWidget*> forwards, backwards;
    for (int i = 1; i <= 2 * n; ++i) {
        forwards.push_back(order[i % n]);
        backwards.push_back(order[(n - i % n) % n]);
    }
    form->Show();
    form->window()->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(testing_support::owningControl(order, QApplication::focusWidget()), form->Dir1);
    EXPECT_EQ(testing_support::namesOf(testing_support::tabWalk(order, 2 * n, false)),
              testing_support::namesOf(forwards));
    EXPECT_EQ(testing_support::namesOf(testing_support::tabWalk(order, 2 * n, true)),
              testing_support::namesOf(backwards));

    openFolderWith({"a.wav"});
    form->List1->setSelected(0, true);
    ASSERT_NE(engine, nullptr);
    QWidget* surface = engine->videoSurface();
    ASSERT_TRUE(form->WindowsMediaPlayer1->isAncestorOf(surface));
    form->Dir1->setFocus();
    EXPECT_EQ(testing_support::namesOf(testing_support::tabWalk(order, 2 * n, false)),
              testing_support::namesOf(forwards));
    EXPECT_EQ(testing_support::namesOf(testing_support::tabWalk(order, 2 * n, true)),
              testing_support::namesOf(backwards));

    // The display takes the focus when clicked; Tab goes on from the player's place.
    ASSERT_NE(surface->focusPolicy() & Qt::ClickFocus, 0);
    for (bool back : {false, true}) {
        surface->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), surface);
        QWidget* const after = back ? static_cast<QWidget*>(form->List1) : form->Command1;
        EXPECT_EQ(testing_support::namesOf(testing_support::tabWalk(order, 1, back)),
                  testing_support::namesOf({after}));
    }
}

TEST_F(Form1Test, MediaPathIsFolderSlashFileNameAndCurindexTheEntry)
{
    openFolderWith({"a.wav", "b two.mp3", "c.d.mid"});
    EXPECT_EQ(form->curindex, 0);
    form->List1->setSelected(1, true);
    ASSERT_EQ(log->opened.size(), 1u);
    EXPECT_EQ(log->opened.back(), folder() + "/b two.mp3");
    EXPECT_EQ(form->curindex, 1);

    // The entry loaded last, selected again, goes to the player once more.
    form->List1->setSelected(1, true);
    ASSERT_EQ(log->opened.size(), 2u);
    EXPECT_EQ(log->opened.back(), folder() + "/b two.mp3");
    EXPECT_EQ(form->curindex, 1);
}

TEST_F(Form1Test, ClickWithNothingSelectedHandsTheFolderAndASlash)
{
    openFolderWith({"a.wav"});
    form->curindex = 0;
    form->List1_Click();
    ASSERT_EQ(log->opened.size(), 1u);
    EXPECT_EQ(log->opened.back(), folder() + "/");
    EXPECT_EQ(form->curindex, -1);
}

TEST_F(Form1Test, AtTheRootTheSlashFollowsTheRootsOwnSeparator)
{
    const QByteArray name = "ktq-root-test-" + QByteArray::number(getpid()) + ".mp3";
    QFile f(QString::fromLatin1("/" + name));
    if (!f.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "the root folder is not writable here";
    f.close();
    form->List1->setPath("/");
    int index = -1;
    for (int i = 0; i < form->List1->ListCount(); ++i)
        if (form->List1->List(i) == name)
            index = i;
    ASSERT_GE(index, 0);
    form->List1->setSelected(index, true);
    f.remove();
    ASSERT_FALSE(log->opened.empty());
    EXPECT_EQ(log->opened.back(), "//" + name);
    EXPECT_EQ(form->curindex, index);
}

TEST_F(Form1Test, NonUtf8NameReachesThePlayerByItsOwnBytes)
{
    const QByteArray raw = QByteArray("caf\xe9-\xff.wav");
    const QByteArray path = folder() + "/" + raw;
    FILE* f = fopen(path.constData(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    form->Dir1->setPath(folder());
    ASSERT_EQ(form->List1->ListCount(), 1);
    form->List1->setSelected(0, true);
    ASSERT_EQ(log->opened.size(), 1u);
    EXPECT_EQ(log->opened.back(), path);
}

TEST_F(Form1Test, RefusedUrlEndsTheClickAndKeepsCurindex)
{
    openFolderWith({"a.wav", "b.wav", "c.wav"});
    form->List1->setSelected(2, true);
    ASSERT_EQ(form->curindex, 2);
    log->refuseOpen = tk::err::InvalidPropertyValue;
    form->List1->setSelected(0, true);
    EXPECT_EQ(form->curindex, 2);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].source, "List1_Click");
    EXPECT_EQ(reported[0].number, tk::err::InvalidPropertyValue);
}

TEST_F(Form1Test, TickSetsTheCaptionWithItsTrailingSpaces)
{
    tick();
    EXPECT_EQ(form->Caption(), QStringLiteral("Vorendal Media Player - KTQ     "));
    EXPECT_EQ(form->Caption().size(), 32);
}

TEST_F(Form1Test, TickAdvancesOnlyWhenThePlayerHasStopped)
{
    openFolderWith({"a.wav", "b.wav", "c.wav"});
    // Before any URL the state is 0: nothing advances until the user picks a file.
    tick();
    EXPECT_TRUE(log->opened.empty());

    form->List1->setSelected(0, true);
    const struct {
        int state;
        bool advances;
    } cases[] = {{media::psPlaying, false},
                 {media::psPaused, false},
                 {media::psTransitioning, false},
                 {media::psMediaEnded, false},
                 {media::psStopped, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const size_t before = log->opened.size();
        engine->reportState(c.state);
        tick();
        EXPECT_EQ(log->opened.size(), before + (c.advances ? 1u : 0u));
    }
    EXPECT_EQ(log->opened.back(), folder() + "/b.wav");
    EXPECT_EQ(form->curindex, 1);
}

TEST_F(Form1Test, NextindexAdvancesAndWraps)
{
    const struct {
        int entries;
        std::int16_t before;
        std::int16_t after;
        bool plays;
    } cases[] = {
        {3, 0, 1, true},  {3, 1, 2, true},  {3, 2, 0, true}, // advance, then wrap
        {3, 7, 0, true},                                     // past the end of a new list
        {3, -1, 0, true},                                    // after a click on nothing
        {1, 0, 0, true},                                     // one entry plays again
        {0, 0, 0, false}, {0, 4, 0, false},                  // empty list: nothing, silently
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.entries << " entries, curindex " << c.before);
        QTemporaryDir sub;
        for (int i = 0; i < c.entries; ++i) {
            QFile f(sub.filePath(QStringLiteral("%1.wav").arg(i)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        form->Dir1->setPath(QFile::encodeName(sub.path()));
        ASSERT_EQ(form->List1->ListCount(), c.entries);
        form->curindex = c.before;
        const size_t opened = log->opened.size();
        form->nextindex();
        EXPECT_EQ(form->curindex, c.after);
        EXPECT_EQ(log->opened.size(), opened + (c.plays ? 1u : 0u));
        if (c.plays) {
            EXPECT_EQ(log->opened.back(),
                      QFile::encodeName(sub.path()) + "/" + QByteArray::number(c.after) + ".wav");
            EXPECT_EQ(form->List1->ListIndex(), c.after);
        }
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(Form1Test, FolderChangeKeepsCurindexAndThePlayer)
{
    openFolderWith({"a.wav", "b.wav"});
    form->List1->setSelected(1, true);
    ASSERT_EQ(form->curindex, 1);
    QTemporaryDir other;
    for (const char* n : {"x.mp3", "y.mp3", "z.mp3", "notes.txt"}) {
        QFile f(other.filePath(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    form->Dir1->setPath(QFile::encodeName(other.path()));
    EXPECT_EQ(form->List1->Path(), QFile::encodeName(other.path()));
    EXPECT_EQ(form->List1->ListCount(), 3);
    EXPECT_EQ(form->List1->ListIndex(), -1);
    EXPECT_EQ(form->curindex, 1);
    EXPECT_EQ(log->opened.size(), 1u);

    // The next stop plays entry curindex + 1 of the new list.
    engine->reportState(media::psStopped);
    tick();
    EXPECT_EQ(log->opened.back(), QFile::encodeName(other.path()) + "/z.mp3");
}

TEST_F(Form1Test, UnreadableFolderEndsDirChangeWithAnErrorAndKeepsTheFiles)
{
    openFolderWith({"a.wav", "b.wav"});
    // The folder vanishes behind the lists' back; the next Change cannot list it.
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    emit form->Dir1->Change();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].source, "Dir1_Change");
    EXPECT_EQ(form->List1->ListCount(), 2);
}

TEST_F(Form1Test, DriveChangeMovesBothListsAndLeavesThePlayerAlone)
{
    // Choose the temporary folder's volume; it remembers the folder opened on it last.
    form->Drive1->setDrive(tk::volumeOf(folder()));
    openFolderWith({"a.wav", "b.wav"});
    form->List1->setSelected(1, true);
    ASSERT_EQ(tk::volumeCurrentFolder(tk::volumeOf(folder())), folder());
    // Choosing the volume opens the folder it remembers; the file list follows, re-read and with
    // nothing selected; the entry loaded last and the player are left alone.
    form->Drive1_Change();
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(form->Dir1->Path(), folder());
    EXPECT_EQ(form->List1->Path(), folder());
    EXPECT_EQ(form->List1->ListIndex(), -1);
    EXPECT_EQ(form->curindex, 1);
    EXPECT_EQ(log->opened.size(), 1u);
}

TEST_F(Form1Test, LoopBoxesSetTheModeWhateverTheirMarks)
{
    openFolderWith({"a.wav"});
    form->List1->setSelected(0, true);
    log->loops.clear();
    form->Check1->click(); // mark set, loop on
    form->Check1->click(); // mark cleared, loop still on
    form->Check2->click(); // loop off
    form->Check2->click(); // still off
    EXPECT_EQ(log->loops, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(form->Check1->isChecked());
    EXPECT_FALSE(form->Check2->isChecked());
    EXPECT_TRUE(reported.empty());
}

TEST_F(Form1Test, RefusedFullScreenOnTheButtonIsSilent)
{
    // Before any file the player refuses full screen; the button passes over it.
    form->Command1->click();
    EXPECT_FALSE(form->WindowsMediaPlayer1->fullScreen());
    EXPECT_TRUE(reported.empty());
}

TEST_F(Form1Test, FullScreenOnTheButtonAlwaysAndOnDoubleClickOnlyWhilePlaying)
{
    openFolderWith({"a.wav"});
    form->List1->setSelected(0, true);
    const struct {
        int state;
        bool fullScreen;
    } cases[] = {{media::psPaused, false}, {media::psStopped, false}, {media::psPlaying, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        form->WindowsMediaPlayer1->setFullScreen(false);
        engine->reportState(c.state);
        emit form->WindowsMediaPlayer1->DoubleClick(1, 0, 10, 10);
        EXPECT_EQ(form->WindowsMediaPlayer1->fullScreen(), c.fullScreen);
    }
    form->WindowsMediaPlayer1->setFullScreen(false);
    engine->reportState(media::psPaused);
    form->Command1->click();
    EXPECT_TRUE(form->WindowsMediaPlayer1->fullScreen());
    form->WindowsMediaPlayer1->setFullScreen(false);
    EXPECT_TRUE(reported.empty());
}

} // namespace
