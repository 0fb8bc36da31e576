#pragma once
// Where handlers run and what becomes of their errors.
//
//  - dispatch(): the toolkit runs every event handler through it. An error that leaves the handler
//    is caught here, written to stderr and shown in one non-blocking notice; the program goes on.
//  - ResumeNext: the error-ignoring mode of a procedure. Each step handed to it runs; a step that
//    fails is skipped, silently, and the procedure goes on with the next one.

#include "toolkit/Error.h"

#include <QString>
#include <functional>
#include <utility>

namespace tk
{

// Reports an error that left the handler named by `source`.
void reportUnhandled(const char* source, const Error& error);

// Replaces the reporter (tests observe unhandled errors through it); an empty function restores
// the default one (stderr and the notice).
using ErrorReporter = std::function<void(const char* source, const Error&)>;
void setErrorReporter(ErrorReporter reporter);

template <class Handler> void dispatch(const char* source, Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const Error& e) {
        reportUnhandled(source, e);
    } catch (const std::exception& e) {
        reportUnhandled(source, Error(err::AutomationError, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        reportUnhandled(source, Error(err::AutomationError, QStringLiteral("Unknown error")));
    }
}

class ResumeNext
{
public:
    template <class Step> void operator()(Step&& step) noexcept
    {
        try {
            std::forward<Step>(step)();
        } catch (...) {
            // skipped: the procedure goes on with its next step
        }
    }
};

} // namespace tk
