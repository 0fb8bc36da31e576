#include "toolkit/Dispatch.h"
#include "toolkit/Services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

namespace tk
{
namespace
{

ErrorReporter& customReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

// One notice for the whole run. While it is open, further errors update it in place (with a
// count) instead of stacking new dialogs, so a handler that fails every second does not bury
// the desktop; the notice never blocks the event loop.
void showNotice(const QString& text)
{
    static QPointer<QMessageBox> notice;
    static int pending = 0;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!notice) {
        notice =
            new QMessageBox(QMessageBox::Warning, applicationTitle(), QString(), QMessageBox::Ok);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->setWindowModality(Qt::NonModal);
        pending = 0;
    }
    ++pending;
    notice->setText(text);
    notice->setInformativeText(
        pending > 1 ? QStringLiteral("%1 errors since this notice opened.").arg(pending)
                    : QString());
    if (!notice->isVisible())
        notice->show();
}

} // namespace

void setErrorReporter(ErrorReporter reporter)
{
    customReporter() = std::move(reporter);
}

void reportUnhandled(const char* source, const Error& error)
{
    if (customReporter()) {
        customReporter()(source, error);
        return;
    }
    const QString text = QStringLiteral("Run-time error %1 in %2: %3")
                             .arg(error.number())
                             .arg(QString::fromLatin1(source), error.description());
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    showNotice(text);
}

} // namespace tk
