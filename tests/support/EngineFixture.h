#pragma once
// The libmpv engine, loaded from its module and driven as the player control drives it, on a
// machine without sound: every medium plays on libmpv's silent output, in real time, and no test
// makes a noise. Media are files the tests write into their own temporary folder.

#include "media/Engine.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace testing_support
{

class EngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // No sound server and no sound card, as on a machine without sound.
        static QTemporaryDir alsa;
        const QString emptyConfig = alsa.filePath(QStringLiteral("asound.conf"));
        writeEmpty(emptyConfig);
        ::setenv("ALSA_CONFIG_PATH", QFile::encodeName(emptyConfig).constData(), 1);
        ::setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
        ::setenv("PIPEWIRE_REMOTE", "/nonexistent/pipewire-0", 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        host_.resize(160, 120);
    }

    // A new engine with `options`, its events recorded below.
    void makeEngine(media::EngineOptions options = {})
    {
        engine_.reset();
        engine_ = media::mpvEngineFactory()(options, &host_);
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(engine_->videoSurface(), nullptr);
        media::EngineEvents events;
        events.playState = [this](int state) {
            states_.push_back(state);
            stateTimes_.push_back(clock_.elapsed());
        };
        events.status = [this](const QString& text) {
            status_ = text;
            if (!text.isEmpty())
                statuses_ << text;
        };
        events.position = [this](double seconds) {
            positions_.push_back(seconds);
            positionTimes_.push_back(clock_.elapsed());
        };
        events.duration = [this](double seconds) { duration_ = seconds; };
        events.volume = [this](int percent) { volume_ = percent; };
        events.mute = [this](bool muted) { muted_ = muted; };
        engine_->setEvents(std::move(events));
        clock_.start();
    }

    // Runs the event loop until `done` or until `ms` have passed; returns `done()`.
    bool waitFor(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return done();
    }

    void runFor(int ms)
    {
        waitFor([] { return false; }, ms);
    }

    int state() const { return states_.empty() ? media::psUndefined : states_.back(); }
    // Whether `wanted` was reported at or after index `from` of the state list.
    bool reached(int wanted, size_t from = 0) const
    {
        return std::find(states_.begin() + static_cast<std::ptrdiff_t>(from), states_.end(),
                         wanted) != states_.end();
    }
    // Milliseconds since the engine was made at which `wanted` was first reported at or after
    // index `from` of the state list; -1 if never.
    qint64 timeOf(int wanted, size_t from = 0) const
    {
        for (size_t i = from; i < states_.size(); ++i)
            if (states_[i] == wanted)
                return stateTimes_[i];
        return -1;
    }
    // How often the reported position went back towards the start: the restarts of a medium
    // that loops.
    int positionRestarts() const
    {
        int restarts = 0;
        for (size_t i = 1; i < positions_.size(); ++i)
            restarts += positions_[i] + 0.2 < positions_[i - 1];
        return restarts;
    }
    // Opens `name` and waits until it plays; false if it does not within three seconds.
    bool openAndPlay(const QString& name)
    {
        const size_t from = states_.size();
        engine_->open(bytes(name));
        return waitFor([&] { return reached(media::psPlaying, from); }, 3000);
    }

    QString file(const QString& name) const { return dir_.filePath(name); }
    QByteArray bytes(const QString& name) const { return QFile::encodeName(file(name)); }

    QTemporaryDir dir_;
    QWidget host_;
    std::unique_ptr<media::Engine> engine_;
    std::vector<int> states_;
    std::vector<qint64> stateTimes_;
    std::vector<double> positions_;
    std::vector<qint64> positionTimes_;
    QString status_;
    QStringList statuses_;
    double duration_ = -1;
    int volume_ = -1;
    int muted_ = -1;
    QElapsedTimer clock_;
};

} // namespace testing_support
