/*
 * Implements the fake engine by writing each command the control gives into the shared log and
 * passing to the registered playState callback the state a real engine would then report. The
 * factory puts the options' volume and mute into that log when it makes each engine. It also hands
 * the new engine out through `last`, so a test can call reportState on it later.
 */
#include "support/FakeEngine.h"

#include "toolkit/Error.h"

namespace testing_support
{

FakeEngine::FakeEngine(std::shared_ptr<FakeEngineLog> log, QWidget* surfaceParent)
    : log_(std::move(log)), surface_(new QWidget(surfaceParent))
{
    // As a real display, the surface can take the focus.
    surface_->setFocusPolicy(Qt::StrongFocus);
}

void FakeEngine::open(const QByteArray& path)
{
    // A nonzero refuseOpen raises before anything is logged, so a refused path is never in
    // `opened` and no state is reported.
    if (log_->refuseOpen)
        tk::raise(log_->refuseOpen, QStringLiteral("The player refused the file"));
    log_->opened.push_back(path);
    // Transitioning, then Playing, in that order and within this one call, as for a file that
    // loads at once.
    reportState(media::psTransitioning);
    reportState(media::psPlaying);
}

void FakeEngine::play()
{
    ++log_->plays;
    reportState(media::psPlaying);
}

void FakeEngine::pause()
{
    ++log_->pauses;
    reportState(media::psPaused);
}

void FakeEngine::stop()
{
    ++log_->stops;
    reportState(media::psStopped);
}

void FakeEngine::setVolume(int percent)
{
    log_->volume = percent;
    // Every callback is optional: before setEvents, or without a volume handler, the change is
    // only logged.
    if (events_.volume)
        events_.volume(percent);
}

void FakeEngine::setMute(bool muted)
{
    log_->mute = muted;
    if (events_.mute)
        events_.mute(muted);
}

void FakeEngine::reportState(int state)
{
    if (events_.playState)
        events_.playState(state);
}

media::EngineFactory fakeEngineFactory(std::shared_ptr<FakeEngineLog> log, FakeEngine** last)
{
    return [log, last](const media::EngineOptions& options, QWidget* parent) {
        auto engine = std::make_unique<FakeEngine>(log, parent);
        // The options reach the log before the control makes any call, so a later setVolume or
        // setMute overwrites them.
        log->volume = options.volume;
        log->mute = options.mute;
        if (last)
            *last = engine.get();
        // `last` does not own the engine; it points at a live engine only while the control keeps
        // it.
        return std::unique_ptr<media::Engine>(std::move(engine));
    };
}

} // namespace testing_support
