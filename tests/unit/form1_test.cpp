// The player window's own rules, against its real widgets with a scriptable engine behind the
// player control: the window definition, the folder chain, playing the chosen file, the
// once-a-second auto-advance, and which handlers pass over errors and which end on them.

#include "media/PlayerControl.h"
#include "player/Form1.h"
#include "support/FakeEngine.h"
#include "support/FocusChain.h"
#include "support/FolderBrowserInput.h"
#include "toolkit/Screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::FakeEngine;
using testing_support::FakeEngineLog;
using testing_support::SuppliedMounts;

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
    const QString pattern = QStringLiteral(
        "*.pls;*.m3u;*.mov;*.tif;*.tga;*.png;*.psd;*.bmp;*.gif;*.jpg;*.mpeg-4;*.swf;*.mp3;*.wma;"
        "*.wmv;*.avi;*.mpg;*.bmap;*.jpeg;*.mpeg;*.mid;*.wav");
    EXPECT_EQ(pattern.size(), 137);
    EXPECT_EQ(form->List1->Pattern(), pattern);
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

// A folder can hold more entries than a 16-bit index counts. Every entry of the list can be
// played, by a click or by the advance, and is followed by the next, without an error.
TEST_F(Form1Test, EntriesPast32767PlayAndAreFollowedByTheNext)
{
    constexpr int kEntries = 40000;
    auto name = [](int i) { return QByteArray::number(i).rightJustified(5, '0') + ".wav"; };
    for (int i = 0; i < kEntries; ++i) {
        const int fd = ::open((folder() + '/' + name(i)).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    form->Dir1->setPath(folder());
    ASSERT_EQ(form->List1->ListCount(), kEntries);
    form->Show();
    QApplication::processEvents();
    auto stopAndTick = [&] {
        engine->reportState(media::psStopped);
        tick();
    };

    // Far from the late entries, the first file is followed by the second.
    form->List1->setSelected(0, true);
    stopAndTick();
    EXPECT_EQ(log->opened.back(), folder() + '/' + name(1));
    EXPECT_EQ(form->curindex, 1);

    const struct {
        int clicked;
        int next;
    } cases[] = {{32766, 32767}, {32767, 32768}, {32768, 32769}, {35000, 35001}, {kEntries - 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicked);
        // The user's click on the entry.
        const QModelIndex entry = form->List1->model()->index(c.clicked, 0);
        form->List1->scrollTo(entry);
        const QPoint at = form->List1->visualRect(entry).center();
        QWidget* viewport = form->List1->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        EXPECT_EQ(log->opened.back(), folder() + '/' + name(c.clicked));
        EXPECT_EQ(form->curindex, c.clicked);

        stopAndTick();
        EXPECT_EQ(log->opened.back(), folder() + '/' + name(c.next));
        EXPECT_EQ(form->curindex, c.next);
        EXPECT_EQ(form->List1->ListIndex(), c.next);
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
    // Two volumes; each keeps the folder opened on it last.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("one/music")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("two/songs")));
    const SuppliedMounts mounts({folder("one"), folder("two")});
    for (const char* name : {"one/music/a.wav", "one/music/b.wav", "two/songs/x.mp3"})
        touch(QString::fromLatin1(name));
    form->Dir1->setPath(folder("two/songs"));
    form->Dir1->setPath(folder("one/music"));
    ASSERT_EQ(form->Drive1->Drive(), folder("one"));
    form->List1->setSelected(1, true);
    ASSERT_EQ(form->curindex, 1);

    // Choosing the other volume opens the folder it keeps; the file list follows, re-read and with
    // nothing selected; the entry loaded last and the player are left alone.
    form->Drive1->setDrive(folder("two"));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(form->Drive1->Drive(), folder("two"));
    EXPECT_EQ(form->Dir1->Path(), folder("two/songs"));
    EXPECT_EQ(form->List1->Path(), folder("two/songs"));
    EXPECT_EQ(form->List1->ListCount(), 1);
    EXPECT_EQ(form->List1->ListIndex(), -1);
    EXPECT_EQ(form->curindex, 1);
    EXPECT_EQ(log->opened.size(), 1u);
}

// Drive list, folder list and file list show one place: after every step the drive list shows
// the volume that holds the folder list's folder, and the file list shows that folder.
class FolderChainTest : public Form1Test
{
protected:
    void expectAgreement(const QByteArray& folder, const QByteArray& volume)
    {
        EXPECT_EQ(form->Dir1->Path(), folder);
        EXPECT_EQ(form->List1->Path(), folder);
        EXPECT_EQ(form->Drive1->Drive(), volume);
        EXPECT_EQ(form->Drive1->currentText(), QFile::decodeName(volume));
    }
};

TEST_F(FolderChainTest, ChoosingTheShownVolumeAgainReachesItOnceItCanBeRead)
{
    const SuppliedMounts mounts({folder("card")}); // mounted, but its folder is not there yet
    touch(QStringLiteral("a.wav"));
    form->Dir1->setPath(folder());
    form->Show();
    testing_support::chooseDrive(*form->Drive1, folder("card"));
    // The volume cannot be read: no message, both lists stay, the drive list shows the choice.
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(form->Drive1->Drive(), folder("card"));
    EXPECT_EQ(form->Dir1->Path(), folder());
    EXPECT_EQ(form->List1->Path(), folder());

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("card")));
    touch(QStringLiteral("card/b.wav"));
    testing_support::chooseDrive(*form->Drive1, folder("card"));
    expectAgreement(folder("card"), folder("card"));
    EXPECT_EQ(form->List1->ListCount(), 1);
    EXPECT_TRUE(reported.empty());
}

TEST_F(FolderChainTest, OpeningTheOpenFolderAgainKeepsTheFileListsSelection)
{
    openFolderWith({"a.wav", "b.wav"});
    form->Show();
    form->List1->setSelected(1, true);
    touch(QStringLiteral("c.wav")); // would be listed if the file list read its folder again
    const int row = testing_support::rowOf(*form->Dir1, folder());
    testing_support::enterOnRow(*form->Dir1, row);
    testing_support::doubleClickRow(*form->Dir1, row);
    EXPECT_EQ(form->List1->ListIndex(), 1);
    EXPECT_EQ(form->List1->ListCount(), 2);
    EXPECT_EQ(log->opened.size(), 1u);
    EXPECT_TRUE(reported.empty());
}

// A folder that is a volume of its own (a partition, a stick), mounted for real in a private
// mount namespace. The test runs again in a child process that has one; it is skipped only where
// the kernel refuses the namespace.
TEST_F(FolderChainTest, DoubleClickIntoAMountedVolumeKeepsTheThreeListsTogether)
{
    if (qEnvironmentVariableIsEmpty("KTQ_PRIVATE_MOUNTS")) {
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        const QByteArray filter = "--gtest_filter=FolderChainTest."
                                  "DoubleClickIntoAMountedVolumeKeepsTheThreeListsTogether";
        qputenv("KTQ_PRIVATE_MOUNTS", "1");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0)
                ::_exit(errno == EPERM || errno == EINVAL || errno == ENOSYS ? 77 : 78);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(79);
            ::execl(self.constData(), self.constData(), filter.constData(), nullptr);
            ::_exit(80);
        }
        qunsetenv("KTQ_PRIVATE_MOUNTS");
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "the kernel refuses a private mount namespace (unshare CLONE_NEWNS)";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the run in a private mount namespace failed";
        return;
    }

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("stick")));
    ASSERT_EQ(::mount("ktq-stick", folder("stick").constData(), "tmpfs", 0, "size=1m"), 0)
        << std::strerror(errno);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("stick/album")));
    touch(QStringLiteral("stick/album/a.mp3"));
    touch(QStringLiteral("stick/b.wav"));
    touch(QStringLiteral("here.wav"));
    ASSERT_TRUE(tk::isMountPath(folder("stick")));
    const QByteArray home = tk::volumeOf(folder());
    form->Dir1->setPath(folder());
    form->Show();
    QApplication::processEvents();
    expectAgreement(folder(), home);

    // Into the stick: the chain above stays, the drive list moves to the stick.
    testing_support::doubleClickRow(*form->Dir1,
                                    testing_support::rowOf(*form->Dir1, folder("stick")));
    expectAgreement(folder("stick"), folder("stick"));
    EXPECT_EQ(form->List1->ListCount(), 1);
    EXPECT_EQ(form->Dir1->List(0), "/");
    EXPECT_GE(testing_support::rowOf(*form->Dir1, folder()), 0);
    testing_support::doubleClickRow(*form->Dir1,
                                    testing_support::rowOf(*form->Dir1, folder("stick/album")));
    expectAgreement(folder("stick/album"), folder("stick"));

    // Each volume chosen in the drive list brings the lists to the folder it keeps.
    testing_support::chooseDrive(*form->Drive1, home);
    expectAgreement(folder(), home);
    testing_support::chooseDrive(*form->Drive1, folder("stick"));
    expectAgreement(folder("stick/album"), folder("stick"));
    // Back up the chain, off the stick.
    testing_support::doubleClickRow(*form->Dir1, testing_support::rowOf(*form->Dir1, folder()));
    expectAgreement(folder(), home);
    EXPECT_TRUE(reported.empty());
    form->Hide();
    ASSERT_EQ(::umount(folder("stick").constData()), 0);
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
