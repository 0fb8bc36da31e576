// Loads the libmpv engine module on first use.
//
// libmpv brings a few hundred shared libraries and an OpenGL stack with it, so the player binary
// does not link it: the engine lives in ktq-mpv-engine.so, opened here the first time the control
// needs an engine. The module exports one C function that makes an engine.

#include "media/PlayerControl.h"
#include "toolkit/Error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThreadPool>
#include <dlfcn.h>
#include <vector>

namespace media
{

namespace
{

using CreateEngine = Engine* (*)(const EngineOptions* options, QWidget* surfaceParent);

constexpr const char* moduleFileName = "ktq-mpv-engine.so";
constexpr const char* createSymbol = "ktq_create_mpv_engine";

// The places to look for the module, most specific first.
QStringList candidatePaths()
{
    QStringList paths;
    const QByteArray fromEnvironment = qgetenv("KTQ_ENGINE_MODULE");
    if (!fromEnvironment.isEmpty())
        paths << QString::fromLocal8Bit(fromEnvironment);
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                     QLatin1String(moduleFileName);
#ifdef KTQ_ENGINE_BUILD_PATH
    paths << QStringLiteral(KTQ_ENGINE_BUILD_PATH);
#endif
#ifdef KTQ_ENGINE_INSTALL_PATH
    paths << QStringLiteral(KTQ_ENGINE_INSTALL_PATH);
#endif
    paths.removeDuplicates();
    return paths;
}

// Opens the first module found and returns its create function; on failure `why` tells what
// went wrong with each place tried.
CreateEngine loadModule(QStringList& why)
{
    for (const QString& path : candidatePaths()) {
        if (!QFileInfo::exists(path)) {
            why << path + QStringLiteral(": not found");
            continue;
        }
        void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!module) {
            const char* error = ::dlerror();
            why << (error ? QString::fromLocal8Bit(error) : path + QStringLiteral(": not loaded"));
            continue;
        }
        ::dlerror();
        void* symbol = ::dlsym(module, createSymbol);
        if (!symbol) {
            const char* error = ::dlerror();
            why << path + QStringLiteral(": ") +
                       (error ? QString::fromLocal8Bit(error) : QStringLiteral("no engine"));
            ::dlclose(module);
            continue;
        }
        // The module stays loaded for the life of the process: engines made by it may live
        // until the very end.
        return reinterpret_cast<CreateEngine>(symbol);
    }
    return nullptr;
}

} // namespace

// The module and the libraries it needs take a while to map and relocate. Done once on a worker
// thread, the first file then finds them in place: the dynamic loader makes a later dlopen of the
// same module (from the UI thread) a mere lookup, and waits for a load still under way. Nothing
// of Qt is touched on the worker; libmpv itself starts on the UI thread with the first file.
void preloadMpvEngineModule()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    std::vector<QByteArray> paths;
    for (const QString& path : candidatePaths())
        paths.push_back(QFile::encodeName(path));
    QThreadPool::globalInstance()->start([paths = std::move(paths)] {
        for (const QByteArray& path : paths) {
            // Stays loaded, as the factory keeps it; a failure is the factory's to report.
            if (::dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL))
                return;
        }
    });
}

EngineFactory mpvEngineFactory()
{
    static CreateEngine create = nullptr;
    if (!create) {
        QStringList why;
        create = loadModule(why);
        if (!create)
            tk::raise(tk::err::ActiveXCantCreate,
                      QStringLiteral("The playback engine module could not be loaded (%1)")
                          .arg(why.join(QStringLiteral("; "))));
    }
    return [](const EngineOptions& options, QWidget* surfaceParent) {
        Engine* engine = create(&options, surfaceParent);
        if (!engine)
            tk::raise(tk::err::ActiveXCantCreate,
                      QStringLiteral("The playback engine could not start (libmpv failed to "
                                     "initialise)"));
        return std::unique_ptr<Engine>(engine);
    };
}

} // namespace media
