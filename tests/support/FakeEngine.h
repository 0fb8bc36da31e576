#pragma once
// A scriptable engine for the player control: it records what the control asks of it and lets a
// test report play states, positions and messages as a real engine would.

#include "media/Engine.h"

#include <QByteArray>
#include <QWidget>
#include <memory>
#include <vector>

namespace testing_support
{

struct FakeEngineLog {
    std::vector<QByteArray> opened;
    std::vector<bool> loops;
    int volume = -1;
    bool mute = false;
    int plays = 0, pauses = 0, stops = 0;
    // When set, open() refuses the path with this error number, as a player that rejects a URL.
    int refuseOpen = 0;
};

class FakeEngine : public media::Engine
{
public:
    FakeEngine(std::shared_ptr<FakeEngineLog> log, QWidget* surfaceParent);
    void setEvents(media::EngineEvents events) override { events_ = std::move(events); }
    QWidget* videoSurface() override { return surface_; }
    void open(const QByteArray& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double) override {}
    void setVolume(int percent) override;
    void setMute(bool muted) override;
    void setLoop(bool on) override { log_->loops.push_back(on); }

    // As the real engine would report them.
    void reportState(int state);
    const media::EngineEvents& events() const { return events_; }

private:
    std::shared_ptr<FakeEngineLog> log_;
    media::EngineEvents events_;
    QWidget* surface_;
};

// A factory for the control that makes FakeEngines writing to `log`; `last` (if given) receives
// the engine made last.
media::EngineFactory fakeEngineFactory(std::shared_ptr<FakeEngineLog> log,
                                       FakeEngine** last = nullptr);

} // namespace testing_support
