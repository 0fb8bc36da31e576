// Form1's window definition: its settings, its controls with their places, captions, colours and
// tab order, the file pattern, the timer, the menus, and the stored settings of the player and
// the skinning component. Everything here is fixed; nothing is read at run time.

#include "player/Form1.h"

#include "media/PlayerControl.h"
#include "skin/Skinner.h"

#include <QIcon>
#include <QPixmap>
#include <array>

namespace
{

// The player control's stored start-up block (see media/StartupBlock.h): URL "", rate 1.0,
// balance 0, position 0.0, frame "", play count 1, auto start, marker 0, invoke URLs, base URL "",
// volume 50, not muted, mode "full", no stretching, windowed video, enabled, no context menu, not
// full screen, four empty caption settings, no error dialogs; extent 9763 x 9763 (0.01 mm).
constexpr std::array<unsigned char, 164> kPlayerStartup = {
    0x00, 0x03, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0b, 0x00, 0xff, 0xff, 0x03, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0b, 0x00, 0xff, 0xff, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x32, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x08, 0x00, 0x0a, 0x00, 0x00, 0x00,
    0x66, 0x00, 0x75, 0x00, 0x6c, 0x00, 0x6c, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x0b,
    0x00, 0x00, 0x00, 0x0b, 0x00, 0xff, 0xff, 0x0b, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x23, 0x26, 0x00, 0x00, 0x23, 0x26, 0x00, 0x00};

const skin::SkinSettings kSkinner1 = {
    .extentX = 1270,
    .extentY = 1270,
    .maxbutton = 0,
    .oldforecolor = 0,
    .titlebarskin = 1,
    .bodyskin = 2,
    .skin = 99,
    .mintobarbutton = true,
    .changeskinbutton = false,
    .sysdisableskincaption = QStringLiteral("&Disable Skin"),
};

struct Geometry {
    int left, top, width, height;
};
constexpr Geometry kClientArea = {223, 212, 615, 459};
constexpr Geometry kDrive1 = {8, 0, 233, 21};
constexpr Geometry kDir1 = {8, 24, 233, 141};
constexpr Geometry kList1 = {8, 168, 233, 292};
constexpr Geometry kPlayer = {248, 88, 369, 369};
constexpr Geometry kCheck2 = {248, 56, 89, 17};
constexpr Geometry kCheck1 = {248, 72, 89, 17};
constexpr Geometry kCommand3 = {544, 8, 73, 25};
constexpr Geometry kCommand2 = {544, 32, 73, 33};
constexpr Geometry kCommand1 = {544, 64, 73, 25};

void place(QWidget* control, const Geometry& g)
{
    tk::place(control, g.left, g.top, g.width, g.height);
}

} // namespace

QByteArray Form1::playerStartupBlock()
{
    return QByteArray(reinterpret_cast<const char*>(kPlayerStartup.data()), kPlayerStartup.size());
}

void Form1::Definition(tk::FormWidget& window)
{
    // The window: a resizable frame with minimise and close boxes; its maximise switch is off.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setWindowTitle(kCaptionAtLoad);
    window.setWindowIcon(QIcon(QPixmap(QStringLiteral(":/logo.png"))));
    tk::setSysColors(&window, tk::vbHighlight);
    setScaleMode(tk::vbTwips);
    window.setGeometry(kClientArea.left, kClientArea.top, kClientArea.width, kClientArea.height);
    curindex = 0;

    const QPixmap buttonFace(QStringLiteral(":/buttonface.png"));

    Drive1 = new tk::DriveListBox(&window);
    place(Drive1, kDrive1);
    tk::setSysColors(Drive1, tk::vbWindowFrame, tk::vbWindowBackground);

    Dir1 = new tk::DirListBox(&window);
    place(Dir1, kDir1);
    tk::setSysColors(Dir1, tk::vbWindowFrame, tk::vbMenuBar);

    List1 = new tk::FileListBox(&window);
    place(List1, kList1);
    tk::setSysColors(List1, tk::vbWindowFrame, tk::vbMenuBar);
    List1->setPattern(kFilePattern);

    WindowsMediaPlayer1 = new media::PlayerControl(&window, playerStartupBlock(), engineFactory_);
    place(WindowsMediaPlayer1, kPlayer);

    Check2 = new tk::CheckBox(QStringLiteral("Continue List"), &window);
    place(Check2, kCheck2);
    tk::setSysColors(Check2, tk::vbWindowBackground);

    Check1 = new tk::CheckBox(QStringLiteral("Repeat Track"), &window);
    place(Check1, kCheck1);
    tk::setSysColors(Check1, tk::vbWindowBackground);

    Command3 = new tk::CommandButton(QStringLiteral("KTQ"), &window);
    place(Command3, kCommand3);
    Command3->setPicture(buttonFace);

    Command2 = new tk::CommandButton(QStringLiteral("SHOP VORENDAL"), &window);
    place(Command2, kCommand2);
    Command2->setPicture(buttonFace);

    Command1 = new tk::CommandButton(QStringLiteral("Full screen"), &window);
    place(Command1, kCommand1);
    Command1->setPicture(buttonFace);
    tk::setSysColors(Command1, tk::vbHighlightText);

    // Tab order: tab indexes 0 to 8; the lowest holds the focus when the window opens.
    QWidget* const tabOrder[] = {
        Dir1, List1, WindowsMediaPlayer1, Command1, Drive1, Command2, Command3, Check1, Check2};
    for (QWidget* w : tabOrder)
        w->setFocusPolicy(w->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus : w->focusPolicy());
    for (size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    Dir1->setFocus();

    Timer1 = new tk::Timer(1000, true, &window);

    Skinner1 = new skin::Skinner(&window, kSkinner1);

    // The tray menu: "&SysTray" is never shown as a menu bar (its Visible switch is off).
    mPopupSys = new tk::Menu(QStringLiteral("&SysTray"), &window);
    mPopupSys->setVisible(false);
    mPopupSys->setEnabled(true);
    mPopRestore = new tk::Menu(QStringLiteral("&Restore"), &window, mPopupSys);
    mPopExit = new tk::Menu(QStringLiteral("&Exit"), &window, mPopupSys);

    // The drive list shows the volume of the folder list's open folder, also one reached across
    // a mount point.
    Drive1->follow(Dir1);

    // Events and their handlers.
    bind(Drive1, &tk::DriveListBox::Change, "Drive1_Change", [this] { Drive1_Change(); });
    bind(Dir1, &tk::DirListBox::Change, "Dir1_Change", [this] { Dir1_Change(); });
    bind(List1, &tk::FileListBox::Click, "List1_Click", [this] { List1_Click(); });
    bind(Timer1, &tk::Timer::Tick, "Timer1_Timer", [this] { Timer1_Timer(); });
    bind(Check1, &tk::CheckBox::Click, "Check1_Click", [this] { Check1_Click(); });
    bind(Check2, &tk::CheckBox::Click, "Check2_Click", [this] { Check2_Click(); });
    bind(Command1, &tk::CommandButton::Click, "Command1_Click", [this] { Command1_Click(); });
    QObject::connect(WindowsMediaPlayer1, &media::PlayerControl::DoubleClick, WindowsMediaPlayer1,
                     [this](qint32 button, qint32 shift, qint32 x, qint32 y) {
                         tk::dispatch("FullScreenOnPlay",
                                      [&] { FullScreenOnPlay(button, shift, x, y); });
                     });
    bind(Command2, &tk::CommandButton::Click, "Command2_Click", [this] { Command2_Click(); });
    bind(Command3, &tk::CommandButton::Click, "Command3_Click", [this] { Command3_Click(); });
    bind(mPopRestore, &tk::Menu::Click, "mPopRestore_Click", [this] { mPopRestore_Click(); });
    bind(mPopExit, &tk::Menu::Click, "mPopExit_Click", [this] { mPopExit_Click(); });
}
