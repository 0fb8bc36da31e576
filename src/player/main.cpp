// Vorendal Media Player: the program starts with its main window and ends when no window of it
// remains loaded.

#include "player/Form1.h"
#include "toolkit/Services.h"

#include <QApplication>
#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(assets);
    QApplication::setApplicationName(QStringLiteral("vorendal-player"));
    // The application's title, which message boxes without a title of their own bear. (Not Qt's
    // display name: on X11 Qt would append that to every window's caption.)
    tk::setApplicationTitle(QStringLiteral("Vorendal Media Player"));
    // The toolkit ends the program when the last loaded window unloads: a window hidden in the
    // notification area is still loaded, so closing some other window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The playback engine reads numbers the C way, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    Form1 form1;
    form1.Load();
    if (form1.isLoaded() && !form1.Visible())
        form1.Show();
    return QApplication::exec();
}
