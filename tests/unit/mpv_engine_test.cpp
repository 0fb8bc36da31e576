// The libmpv engine, loaded from its module and driven as the player control drives it: real
// playback of media the tests write themselves, on the offscreen platform (software video).

#include "media/PlayerControl.h"
#include "player/Form1.h"
#include "support/EngineFixture.h"
#include "support/FocusChain.h"
#include "support/TestMedia.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace
{

class MpvEngineTest : public EngineTest
{
};

// A file name that is not valid UTF-8 (Latin-1 "cafe" with an acute e) reaches libmpv as bytes.
TEST_F(MpvEngineTest, WavPlaysForItsLengthThenStops)
{
    const QByteArray path = QFile::encodeName(dir_.path()) + "/caf\xe9 tone.wav";
    ASSERT_TRUE(writeWav(file("plain.wav"), 1.0));
    ASSERT_EQ(::rename(bytes("plain.wav").constData(), path.constData()), 0);

    makeEngine();
    engine_->open(path);
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.front(), media::psTransitioning);
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    EXPECT_NEAR(duration_, 1.0, 0.1);
    EXPECT_TRUE(status_.contains(QStringLiteral(" tone.wav"))) << status_.toStdString();

    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 4000));
    const qint64 played = timeOf(media::psStopped) - timeOf(media::psPlaying);
    EXPECT_GT(played, 800);
    EXPECT_LT(played, 2500);
    EXPECT_EQ(std::count(states_.begin(), states_.end(), media::psStopped), 1);
    // The position moved on while it played (libmpv reports it less the sound still buffered).
    ASSERT_FALSE(positions_.empty());
    EXPECT_TRUE(std::is_sorted(positions_.begin(), positions_.end()));
    EXPECT_GT(positions_.back(), 0.3);
    ::unlink(path.constData());
}

TEST_F(MpvEngineTest, PathsThatNameNothingPlayableStopWithAMessage)
{
    ASSERT_TRUE(writeCorrupt(file("broken.mp3")));
    ASSERT_TRUE(writeEmpty(file("empty.wav")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.mp3")));
    ASSERT_TRUE(writeWav(file("folder.mp3/inside.wav"), 0.3));
    ASSERT_TRUE(writeWav(file("vanished.wav"), 0.3));
    ASSERT_TRUE(QFile::remove(file("vanished.wav")));

    const struct {
        QByteArray path;
        QString shown;
    } cases[] = {
        {bytes("broken.mp3"), "broken.mp3"},       {bytes("empty.wav"), "empty.wav"},
        {bytes("vanished.wav"), "vanished.wav"},   {bytes("folder.mp3"), "folder.mp3"},
        {bytes("folder.mp3") + "/", "folder.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        states_.clear();
        statuses_.clear();
        makeEngine();
        engine_->open(c.path);
        ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 4000));
        EXPECT_TRUE(status_.contains(c.shown)) << status_.toStdString();
        // A folder is never played as a list of its files.
        runFor(300);
        EXPECT_EQ(state(), media::psStopped);
        EXPECT_FALSE(reached(media::psPlaying));
    }

    // The engine plays on after such a path.
    ASSERT_TRUE(writeWav(file("good.wav"), 0.3));
    engine_->open(bytes("good.wav"));
    EXPECT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    EXPECT_TRUE(waitFor([&] { return statuses_.last().contains("good.wav"); }, 1000));
}

// Opening one file after another replaces each; only the end of the last counts as a stop.
TEST_F(MpvEngineTest, OpeningAnotherFileIsNotAnEnd)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_TRUE(writeWav(file(name), 0.8));
    makeEngine();
    engine_->open(bytes("a.wav"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    runFor(650); // a.wav is near its end when b.wav replaces it
    const size_t before = states_.size();
    engine_->open(bytes("b.wav"));
    engine_->open(bytes("c.wav"));
    const qint64 opened = clock_.elapsed();

    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 4000));
    EXPECT_EQ(std::count(states_.begin() + before, states_.end(), media::psStopped), 1);
    EXPECT_GT(timeOf(media::psStopped, before) - opened, 600);
}

TEST_F(MpvEngineTest, PictureEndsAfterItsDisplayTime)
{
    ASSERT_TRUE(writePicture(file("blue.png"), Qt::blue));
    media::EngineOptions options;
    options.pictureSeconds = 0.8;
    makeEngine(options);
    engine_->open(bytes("blue.png"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 4000));
    const qint64 shown = timeOf(media::psStopped) - timeOf(media::psPlaying);
    EXPECT_GT(shown, 600);
    EXPECT_LT(shown, 2500);
}

// TGA has no signature: a plain orange one reads like AMR speech to a look at its bytes, and
// would play as noise for minutes. Its name makes it a picture, shown for its display time.
TEST_F(MpvEngineTest, TgaPictureShowsAsAPictureWhateverItsBytesLookLike)
{
    ASSERT_TRUE(writeTga(file("orange.TGA"), QColor(255, 165, 0), QSize(320, 240)));
    media::EngineOptions options;
    options.pictureSeconds = 0.8;
    makeEngine(options);
    engine_->open(bytes("orange.TGA"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    EXPECT_EQ(status_, QString()) << "a picture shows no name, a sound does";
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 4000));
    EXPECT_LT(timeOf(media::psStopped) - timeOf(media::psPlaying), 2500);
}

TEST_F(MpvEngineTest, VolumeAndMuteStartFromTheOptionsAndFollowTheControl)
{
    media::EngineOptions options;
    options.volume = 20;
    options.mute = true;
    makeEngine(options);
    EXPECT_TRUE(waitFor([&] { return volume_ == 20 && muted_ == 1; }, 2000));
    engine_->setVolume(65);
    engine_->setMute(false);
    EXPECT_TRUE(waitFor([&] { return volume_ == 65 && muted_ == 0; }, 2000));
}

TEST_F(MpvEngineTest, PauseHoldsTheMediumAndPlayGoesOn)
{
    ASSERT_TRUE(writeWav(file("held.wav"), 0.8));
    makeEngine();
    engine_->open(bytes("held.wav"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    runFor(200);
    engine_->pause();
    EXPECT_EQ(state(), media::psPaused);
    runFor(1000); // longer than the whole medium
    EXPECT_EQ(state(), media::psPaused);
    engine_->play();
    EXPECT_EQ(state(), media::psPlaying);
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 3000));

    // Play after the end starts the medium again.
    engine_->play();
    EXPECT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
}

// Pictures stay for five seconds unless told otherwise (libmpv's own default is one second).
TEST_F(MpvEngineTest, PictureStaysLongerThanLibmpvsDefault)
{
    EXPECT_EQ(media::EngineOptions{}.pictureSeconds, 5.0);
    ASSERT_TRUE(writePicture(file("green.jpg"), Qt::green));
    makeEngine();
    engine_->open(bytes("green.jpg"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    runFor(1800);
    EXPECT_EQ(state(), media::psPlaying);
    engine_->stop();
    EXPECT_EQ(state(), media::psStopped);
    runFor(200);
    EXPECT_EQ(state(), media::psStopped); // nothing comes after a stop
}

TEST_F(MpvEngineTest, PlaylistFilePlaysEachEntryThenStopsOnce)
{
    ASSERT_TRUE(writeWav(file("first.wav"), 0.6));
    ASSERT_TRUE(writeWav(file("second.wav"), 0.6, 880));
    ASSERT_TRUE(writePlaylist(file("list.m3u"), {file("first.wav"), file("second.wav")}));
    makeEngine();
    engine_->open(bytes("list.m3u"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 5000));
    EXPECT_EQ(std::count(states_.begin(), states_.end(), media::psStopped), 1);
    EXPECT_GT(timeOf(media::psStopped) - timeOf(media::psPlaying), 1000);
    EXPECT_TRUE(statuses_.filter("first.wav").size() > 0) << statuses_.join('|').toStdString();
    EXPECT_TRUE(statuses_.filter("second.wav").size() > 0) << statuses_.join('|').toStdString();
}

TEST_F(MpvEngineTest, LoopRepeatsTheMediumUntilTurnedOff)
{
    ASSERT_TRUE(writeWav(file("short.wav"), 0.5));
    makeEngine();
    engine_->setLoop(true);
    engine_->open(bytes("short.wav"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    runFor(1600);
    EXPECT_FALSE(reached(media::psStopped));
    EXPECT_GE(positionRestarts(), 2); // back to the start at least twice

    engine_->setLoop(false);
    EXPECT_TRUE(waitFor([&] { return state() == media::psStopped; }, 1500));
}

TEST_F(MpvEngineTest, LoopRepeatsAPlaylistAsAWhole)
{
    ASSERT_TRUE(writeWav(file("one.wav"), 0.4));
    ASSERT_TRUE(writeWav(file("two.wav"), 0.4, 880));
    ASSERT_TRUE(writePlaylist(file("list.m3u"), {file("one.wav"), file("two.wav")}));
    makeEngine();
    engine_->setLoop(true);
    engine_->open(bytes("list.m3u"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));
    ASSERT_TRUE(waitFor([&] { return statuses_.filter("two.wav").size() > 0; }, 2000));
    ASSERT_TRUE(waitFor([&] { return statuses_.last().contains("one.wav"); }, 2000));
    EXPECT_FALSE(reached(media::psStopped));
}

// Without any sound output the medium still plays through in real time, and says so.
TEST_F(MpvEngineTest, WithoutAudioOutputPlaysSilentlyInRealTime)
{
    ASSERT_TRUE(writeWav(file("quiet.wav"), 1.0));
    makeEngine();
    engine_->open(bytes("quiet.wav"));
    ASSERT_TRUE(waitFor([&] { return status_.contains("No audio output"); }, 3000))
        << status_.toStdString();
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 4000));
    EXPECT_GT(timeOf(media::psStopped) - timeOf(media::psPlaying), 800);
}

// The control may move the surface into a full-screen window and back.
TEST_F(MpvEngineTest, VideoSurfaceShowsThePictureAfterMovingBetweenWindows)
{
    ASSERT_TRUE(writePicture(file("red.png"), Qt::red));
    media::EngineOptions options;
    options.pictureSeconds = 30;
    makeEngine(options);
    QWidget* surface = engine_->videoSurface();
    surface->setGeometry(0, 0, 160, 120);
    host_.show();
    engine_->open(bytes("red.png"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000));

    const auto centreIsRed = [&] {
        const QImage image = surface->grab().toImage();
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        return centre.red() > 200 && centre.green() < 60 && centre.blue() < 60;
    };
    EXPECT_TRUE(waitFor(centreIsRed, 3000));

    QWidget fullScreen;
    fullScreen.resize(320, 240);
    surface->setParent(&fullScreen);
    surface->setGeometry(0, 0, 320, 240);
    surface->show();
    fullScreen.show();
    EXPECT_TRUE(waitFor(centreIsRed, 3000));

    surface->setParent(&host_);
    surface->setGeometry(0, 0, 160, 120);
    surface->show();
    EXPECT_TRUE(waitFor(centreIsRed, 3000));
    EXPECT_EQ(state(), media::psPlaying);
    host_.hide();
}

// The main window's Tab chain stays as defined once a picture has played on the real engine,
// whose display can take the focus: the player is one stop, in its place.
TEST_F(MpvEngineTest, TheMainWindowsTabChainIsTheSameAfterAPictureHasPlayed)
{
    ASSERT_TRUE(writePicture(file("red.png"), Qt::red));
    Form1 form; // the libmpv engine
    form.Load();
    form.Timer1->stop();
    const std::vector<QWidget*> order = {form.Dir1,     form.List1,  form.WindowsMediaPlayer1,
                                         form.Command1, form.Drive1, form.Command2,
                                         form.Command3, form.Check1, form.Check2};
    const int n = static_cast<int>(order.size());
    std::vector<QWidget*> forwards, backwards;
    for (int i = 1; i <= n; ++i) {
        forwards.push_back(order[i % n]);
        backwards.push_back(order[(n - i % n) % n]);
    }

    form.Dir1->setPath(QFile::encodeName(dir_.path()));
    form.List1->setSelected(0, true);
    media::PlayerControl* player = form.WindowsMediaPlayer1;
    ASSERT_TRUE(waitFor([&] { return player->playState() == media::psPlaying; }, 5000));
    // The display and what it holds are in place, and at least one of them can take the focus.
    QWidget* surface = player->engine()->videoSurface();
    ASSERT_TRUE(player->isAncestorOf(surface));
    runFor(300);
    bool focusable = false;
    QList<QWidget*> display = surface->findChildren<QWidget*>();
    display << surface;
    for (QWidget* w : display)
        focusable = focusable || w->focusPolicy() != Qt::NoFocus;
    EXPECT_TRUE(focusable);

    form.window()->activateWindow();
    form.Dir1->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(testing_support::owningControl(order, QApplication::focusWidget()), form.Dir1);
    EXPECT_EQ(testing_support::namesOf(testing_support::tabWalk(order, n, false)),
              testing_support::namesOf(forwards));
    EXPECT_EQ(testing_support::namesOf(testing_support::tabWalk(order, n, true)),
              testing_support::namesOf(backwards));
    form.Unload();
}

// Playlists that lead back to themselves (directly or through another), name nothing, name a
// folder or nest without end: what can play plays, and the medium then ends like any other, with
// a message, instead of being opened again and again.
TEST_F(MpvEngineTest, PlaylistsThatLeadBackToThemselvesOrNameNothingEnd)
{
    ASSERT_TRUE(writeWav(file("tone.wav"), 0.3));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(writeBytes(file("self.m3u"), "#EXTM3U\nself.m3u\n"));
    ASSERT_TRUE(writeBytes(file("one.m3u"), "#EXTM3U\ntwo.m3u\n"));
    ASSERT_TRUE(writeBytes(file("two.m3u"), "#EXTM3U\n" + bytes("one.m3u") + "\n"));
    ASSERT_TRUE(writeBytes(file("empty.pls"), "[playlist]\nFile1=\nNumberOfEntries=1\n"));
    ASSERT_TRUE(writeBytes(file("folder.pls"), "[playlist]\nFile1=sub\nFile2=.\n"));
    // A file that is a playlist in all but name leads back to the list that names it.
    ASSERT_TRUE(writeBytes(file("looks.mp3"), "#EXTM3U\nmixed.m3u\n"));
    ASSERT_TRUE(
        writeBytes(file("mixed.m3u"), "#EXTM3U\nmixed.m3u\n\nsub\nlooks.mp3\ntone.wav\none.m3u\n"));
    // Twelve playlists, each naming the next, the last a tone: deeper than playlists go.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(writeBytes(file(QStringLiteral("deep%1.m3u").arg(i)),
                               i < 11 ? QStringLiteral("deep%1.m3u\n").arg(i + 1).toUtf8()
                                      : QByteArray("tone.wav\n")));

    const struct {
        const char* playlist;
        bool loop;
        bool plays;    // tone.wav among what is left
        QString shown; // the message it ends with
    } cases[] = {
        {"self.m3u", false, false, "Cannot play self.m3u"},
        {"self.m3u", true, false, "Cannot play self.m3u"},
        {"one.m3u", false, false, "Cannot play one.m3u"},
        {"empty.pls", false, false, "Cannot play empty.pls"},
        {"empty.pls", true, false, "Cannot play empty.pls"},
        {"folder.pls", false, false, "folder, not a media file"},
        {"deep0.m3u", false, false, "Cannot play deep"},
        {"mixed.m3u", false, true, "Cannot play one.m3u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.playlist) + (c.loop ? " (loop on)" : ""));
        states_.clear();
        statuses_.clear();
        makeEngine();
        engine_->setLoop(c.loop);
        engine_->open(bytes(c.playlist));
        ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 3000))
            << statuses_.join('|').toStdString();
        EXPECT_TRUE(status_.contains(c.shown)) << status_.toStdString();
        EXPECT_EQ(reached(media::psPlaying), c.plays);
        EXPECT_EQ(!statuses_.filter("tone.wav").isEmpty(), c.plays)
            << statuses_.join('|').toStdString();
        // Ended for good: nothing is opened again.
        const size_t after = states_.size();
        runFor(400);
        EXPECT_EQ(states_.size(), after);
    }
}

// A playlist entry that is a named pipe with no writer, or a device, is refused at once; the
// playlist goes on with the next entry, or ends.
TEST_F(MpvEngineTest, PlaylistEntriesThatAreNotRegularFilesAreRefusedAtOnce)
{
    ASSERT_TRUE(writeWav(file("after.wav"), 0.3));
    const QByteArray pipe = bytes("pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // Should the engine ever wait on the pipe, a writer that opens and closes it ends that wait,
    // so that a failure here cannot hold the tests up.
    struct ReleasePipe {
        QByteArray path;
        ~ReleasePipe()
        {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    } release{pipe};
    ASSERT_TRUE(writePlaylist(file("then.m3u"), {file("pipe.wav"), file("after.wav")}));
    ASSERT_TRUE(writeBytes(file("only.pls"), "[playlist]\nFile1=pipe.wav\nFile2=/dev/zero\n"));

    makeEngine();
    engine_->open(bytes("then.m3u"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000))
        << statuses_.join('|').toStdString();
    EXPECT_EQ(statuses_.value(0), QStringLiteral("Cannot play pipe.wav: not a media file"));
    EXPECT_TRUE(waitFor([&] { return statuses_.last().contains("after.wav"); }, 1000));
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 3000));

    states_.clear();
    statuses_.clear();
    engine_->open(bytes("only.pls"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 3000))
        << statuses_.join('|').toStdString();
    EXPECT_EQ(statuses_.join('|'), QStringLiteral("Cannot play pipe.wav: not a media file|"
                                                  "Cannot play zero: not a media file"));
    EXPECT_FALSE(reached(media::psPlaying));
}

// The message names the entry of a playlist that failed, not the one that played before it.
TEST_F(MpvEngineTest, MessageNamesThePlaylistEntryThatFailed)
{
    ASSERT_TRUE(writeWav(file("good.wav"), 0.3));
    ASSERT_TRUE(writeCorrupt(file("bad.mp3")));
    ASSERT_TRUE(writePlaylist(file("list.m3u"), {file("good.wav"), file("bad.mp3")}));
    makeEngine();
    engine_->open(bytes("list.m3u"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 4000));
    EXPECT_TRUE(reached(media::psPlaying));
    EXPECT_TRUE(status_.startsWith(QStringLiteral("Cannot play bad.mp3: ")))
        << status_.toStdString();
}

// A playlist's network address (a web radio's stream, say) is played from, and the entry after it
// follows. The address is served by a small web server on the loopback interface.
TEST_F(MpvEngineTest, PlaylistNetworkAddressesArePlayedFrom)
{
    ASSERT_TRUE(writeWav(file("served.wav"), 0.4, 550));
    ASSERT_TRUE(writeWav(file("after.wav"), 0.3));
    QFile served(file("served.wav"));
    ASSERT_TRUE(served.open(QIODevice::ReadOnly));
    const QByteArray response = "HTTP/1.0 200 OK\r\nContent-Type: audio/x-wav\r\nContent-Length: " +
                                QByteArray::number(served.size()) + "\r\n\r\n" + served.readAll();

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::atomic<int> requests{0};
    std::thread server([&] {
        for (;;) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return; // the listener was shut down
            QByteArray request;
            char buffer[1024];
            ssize_t got;
            while (!request.contains("\r\n\r\n") &&
                   (got = ::recv(client, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, got);
            if (request.startsWith("GET /served.wav ")) {
                ++requests;
                for (qsizetype sent = 0; sent < response.size();) {
                    const ssize_t n = ::send(client, response.constData() + sent,
                                             response.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += n;
                }
            }
            ::close(client);
        }
    });
    const QByteArray url =
        "http://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port)) + "/served.wav";
    ASSERT_TRUE(writeBytes(file("radio.m3u"), "#EXTM3U\n" + url + "\nafter.wav\n"));
    makeEngine();
    engine_->open(bytes("radio.m3u"));
    const bool stopped = waitFor([&] { return state() == media::psStopped; }, 8000);
    ::shutdown(listener, SHUT_RDWR);
    server.join();
    ::close(listener);

    ASSERT_TRUE(stopped) << statuses_.join('|').toStdString();
    EXPECT_GE(requests.load(), 1);
    QStringList played; // the names shown, each once
    for (const QString& status : statuses_) {
        EXPECT_FALSE(status.startsWith(QStringLiteral("Cannot play"))) << status.toStdString();
        played << status.section(QStringLiteral(" - "), 0, 0);
    }
    played.removeDuplicates();
    EXPECT_EQ(played, QStringList({QStringLiteral("served.wav"), QStringLiteral("after.wav")}));
}

// Entries are taken from the playlist's folder when relative, as file URLs when given so, in the
// order of their numbers in a .pls, and as bytes: a name that is not valid UTF-8 plays.
TEST_F(MpvEngineTest, PlaylistEntriesResolveFromThePlaylistsFolderAsBytes)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("lists")));
    ASSERT_TRUE(writeWav(file("plain.wav"), 0.3));
    const QByteArray latin1 = QFile::encodeName(dir_.path()) + "/caf\xe9.wav";
    ASSERT_EQ(::rename(bytes("plain.wav").constData(), latin1.constData()), 0);
    ASSERT_TRUE(writeWav(file("with space.wav"), 0.3, 880));
    ASSERT_TRUE(writeBytes(file("lists/order.pls"),
                           "\xef\xbb\xbf[playlist]\r\nFile2=../caf\xe9.wav\r\n"
                           "File1=file://" +
                               QUrl::toPercentEncoding(file("with space.wav"), "/") +
                               "\r\nNumberOfEntries=2\r\n"));
    makeEngine();
    engine_->open(bytes("lists/order.pls"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 4000))
        << statuses_.join('|').toStdString();
    QStringList played; // the names shown, each once
    for (const QString& status : statuses_)
        played << status.section(QStringLiteral(" - "), 0, 0);
    played.removeDuplicates();
    ASSERT_EQ(played.size(), 2) << statuses_.join('|').toStdString();
    EXPECT_EQ(played[0], QStringLiteral("with space.wav"));
    EXPECT_TRUE(played[1].startsWith(QStringLiteral("caf"))) << played[1].toStdString();
    ::unlink(latin1.constData());
}

} // namespace
