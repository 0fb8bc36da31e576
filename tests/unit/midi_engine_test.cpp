// MIDI files on the libmpv engine, loaded from its module and driven as the player control drives
// it: files the tests write themselves, synthesized with the system's General MIDI SoundFont and
// played on libmpv's silent output (no sound server or card here), in real time.

#include "media/PlayerControl.h"
#include "support/EngineFixture.h"
#include "support/MidiWriter.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace testing_support;

namespace
{

bool mappedInThisProcess(const char* library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

class MidiEngineTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        makeEngine();
    }
};

// First in this program: nothing has played MIDI in it before.
TEST_F(MidiEngineTest, FluidSynthLoadsOnlyWhenTheFirstMidiFilePlays)
{
    ASSERT_TRUE(writeWav(file("tone.wav"), 0.3));
    ASSERT_TRUE(writeFile(file("note.mid"), midiNote(69, 0.3)));
    ASSERT_TRUE(openAndPlay("tone.wav"));
    EXPECT_FALSE(mappedInThisProcess("libfluidsynth"));
    ASSERT_TRUE(openAndPlay("note.mid"));
    EXPECT_TRUE(mappedInThisProcess("libfluidsynth"));
}

// The note lasts a second at 60 beats a minute (half a second at the default tempo); the medium
// is that second and the fade of the note after it. The name is not valid UTF-8.
TEST_F(MidiEngineTest, MidiFilePlaysInRealTimeForItsLengthThenStops)
{
    const QByteArray path = QFile::encodeName(dir_.path()) + "/caf\xe9 tune.mid";
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out << midiNote(69, 1.0, 79, 1, 1000000);
    }
    engine_->open(path);
    ASSERT_TRUE(waitFor([&] { return state() == media::psPlaying; }, 3000))
        << status_.toStdString();
    EXPECT_GT(duration_, 1.2);
    EXPECT_LT(duration_, 1.8);
    EXPECT_TRUE(waitFor([&] { return status_.contains(QStringLiteral(" tune.mid")); }, 1000))
        << status_.toStdString();
    EXPECT_TRUE(waitFor([&] { return status_.contains(QStringLiteral("No audio output")); }, 2000))
        << status_.toStdString();

    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 5000));
    const qint64 played = timeOf(media::psStopped) - timeOf(media::psPlaying);
    EXPECT_GT(played, 1200);
    EXPECT_LT(played, 3000);
    EXPECT_EQ(std::count(states_.begin(), states_.end(), media::psStopped), 1);
    ASSERT_FALSE(positions_.empty());
    // The position only moves on (libmpv may report the start as 0 and then as -0.000...).
    for (size_t i = 1; i < positions_.size(); ++i)
        EXPECT_GE(positions_[i], positions_[i - 1] - 0.001) << i;
    EXPECT_GT(positions_.back(), 0.8);
    ::unlink(path.constData());
}

TEST_F(MidiEngineTest, SeekMovesWithinAMidiFile)
{
    ASSERT_TRUE(writeFile(file("long.mid"), midiNote(60, 8.0)));
    ASSERT_TRUE(openAndPlay("long.mid"));
    runFor(300);
    const qint64 seekAt = clock_.elapsed();
    engine_->seek(6.0);
    // The position goes on from there, and the medium ends some 2.5 s later instead of 8.
    ASSERT_TRUE(waitFor([&] { return !positions_.empty() && positions_.back() >= 5.9; }, 2000));
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 5000));
    const qint64 rest = timeOf(media::psStopped) - seekAt;
    EXPECT_GT(rest, 2000);
    EXPECT_LT(rest, 4000);

    // And back: a seek to an earlier point of a file played again.
    ASSERT_TRUE(openAndPlay("long.mid"));
    engine_->seek(7.0);
    ASSERT_TRUE(waitFor([&] { return !positions_.empty() && positions_.back() >= 6.9; }, 2000));
    const size_t before = positions_.size();
    engine_->seek(1.0);
    ASSERT_TRUE(
        waitFor([&] { return positions_.size() > before && positions_.back() < 2.0; }, 2000));
    runFor(1500);
    EXPECT_EQ(state(), media::psPlaying);
}

TEST_F(MidiEngineTest, PauseHoldsAMidiFileAndPlayGoesOn)
{
    ASSERT_TRUE(writeFile(file("held.mid"), midiNote(64, 0.8)));
    ASSERT_TRUE(openAndPlay("held.mid"));
    runFor(200);
    engine_->pause();
    EXPECT_EQ(state(), media::psPaused);
    runFor(1500); // longer than the whole medium
    EXPECT_EQ(state(), media::psPaused);
    engine_->play();
    EXPECT_EQ(state(), media::psPlaying);
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 3000));
}

TEST_F(MidiEngineTest, LoopRepeatsAMidiFileUntilTurnedOff)
{
    ASSERT_TRUE(writeFile(file("short.mid"), midiNote(72, 0.2))); // 0.7 s with its fade
    engine_->setLoop(true);
    ASSERT_TRUE(openAndPlay("short.mid"));
    runFor(2200);
    EXPECT_FALSE(reached(media::psStopped));
    EXPECT_GE(positionRestarts(), 2);

    engine_->setLoop(false);
    EXPECT_TRUE(waitFor([&] { return state() == media::psStopped; }, 2000));
}

// A playlist file may name MIDI files too.
TEST_F(MidiEngineTest, PlaylistPlaysAMidiEntryAndGoesOn)
{
    ASSERT_TRUE(writeFile(file("first.mid"), midiNote(69, 0.3)));
    ASSERT_TRUE(writeWav(file("second.wav"), 0.5));
    ASSERT_TRUE(writePlaylist(file("list.m3u"), {file("first.mid"), file("second.wav")}));
    engine_->open(bytes("list.m3u"));
    ASSERT_TRUE(waitFor([&] { return state() == media::psStopped; }, 5000));
    EXPECT_EQ(std::count(states_.begin(), states_.end(), media::psStopped), 1);
    EXPECT_GT(timeOf(media::psStopped) - timeOf(media::psPlaying), 1000);
    EXPECT_FALSE(statuses_.filter("first.mid").isEmpty()) << statuses_.join('|').toStdString();
    EXPECT_FALSE(statuses_.filter("second.wav").isEmpty()) << statuses_.join('|').toStdString();
    EXPECT_TRUE(statuses_.filter("Cannot play").isEmpty()) << statuses_.join('|').toStdString();
}

// What cannot be read as MIDI stops at once with a message, as any unplayable file does, and the
// next file plays.
TEST_F(MidiEngineTest, BrokenMidiFilesStopWithAMessage)
{
    const std::string good = midiNote(69, 0.3);
    std::string statusInData = good;
    statusInData[statusInData.find(std::string("\x90\x45\x7F", 3)) + 2] = '\x90';
    // A rest of 2^28 - 1 ticks at the slowest tempo: years of silence.
    MidiWriter endless(1);
    endless.tempo(0, 0xFFFFFF).message(0x0FFFFFFF, {0x90, 60, 100});

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.mid", std::string(600, 'x')},
        {"empty.mid", std::string()},
        {"header-only.mid", good.substr(0, 14)},
        {"cut-short.mid", good.substr(0, good.size() - 5)},
        {"status-in-data.mid", statusInData},
        {"no-tracks.mid", good.substr(0, 14) + "JUNK" + MidiWriter::be32(2) + "ab"},
        {"endless.mid", endless.bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(file(c.name), c.bytes));
        const size_t from = states_.size();
        engine_->open(bytes(c.name));
        ASSERT_TRUE(waitFor([&] { return reached(media::psStopped, from); }, 4000));
        EXPECT_TRUE(status_.contains(c.name)) << status_.toStdString();
        EXPECT_TRUE(status_.startsWith("Cannot play")) << status_.toStdString();
        runFor(200);
        EXPECT_FALSE(reached(media::psPlaying, from));
    }

    ASSERT_TRUE(writeFile(file("good.mid"), good));
    EXPECT_TRUE(openAndPlay("good.mid"));
}

} // namespace
