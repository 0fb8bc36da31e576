// Form1's handlers of the player window: the folder chain, playing the chosen file, the
// once-a-second auto-advance, loop mode and full screen.

#include "player/Form1.h"

#include "media/PlayerControl.h"

const QString Form1::kCaptionAtLoad = QStringLiteral("Vorendal Media Player 2 - KTQ");
const QString Form1::kCaption = QStringLiteral("Vorendal Media Player - KTQ     ");
const QString Form1::kFilePattern = QStringLiteral(
    "*.pls;*.m3u;*.mov;*.tif;*.tga;*.png;*.psd;*.bmp;*.gif;*.jpg;*.mpeg-4;*.swf;*.mp3;*.wma;"
    "*.wmv;*.avi;*.mpg;*.bmap;*.jpeg;*.mpeg;*.mid;*.wav");

Form1::Form1(media::EngineFactory engineFactory) : engineFactory_(std::move(engineFactory)) {}

Form1::~Form1() = default;

void Form1::ControlsGone()
{
    Drive1 = nullptr;
    Dir1 = nullptr;
    List1 = nullptr;
    WindowsMediaPlayer1 = nullptr;
    Check1 = Check2 = nullptr;
    Command1 = Command2 = Command3 = nullptr;
    Timer1 = nullptr;
    Skinner1 = nullptr;
    mPopupSys = mPopRestore = mPopExit = nullptr;
}

// ---- The folder chain ------------------------------------------------------------------------

// A drive that cannot be read leaves both lists where they were; nothing is said.
void Form1::Drive1_Change()
{
    tk::ResumeNext resume; // error-ignoring mode
    resume([&] { Dir1->setPath(Drive1->Drive()); });
}

// No error trap: a folder that cannot be listed ends the handler with an error.
void Form1::Dir1_Change()
{
    List1->setPath(Dir1->Path());
}

// ---- Playing the chosen file -----------------------------------------------------------------

// No error trap: a failing step ends the handler and the steps after it do not run, so a refused
// URL leaves curindex as it was.
void Form1::List1_Click()
{
    const QByteArray path = List1->Path();
    const QByteArray fileName = List1->FileName();
    const QByteArray mediaPath = path + '/' + fileName;
    WindowsMediaPlayer1->setURL(mediaPath);
    curindex = List1->ListIndex();
}

// ---- Auto-advance ----------------------------------------------------------------------------

// No error trap: a failing caption or state read ends the tick with an error.
void Form1::Timer1_Timer()
{
    setCaption(kCaption);
    const std::int32_t state = WindowsMediaPlayer1->playState();
    if (state == media::psStopped)
        nextindex();
}

// Never fails: every step's error is passed over. Selecting an entry raises the list's Click,
// which plays it and sets curindex to the same index.
void Form1::nextindex()
{
    tk::ResumeNext resume; // error-ignoring mode
    std::int32_t n = 0;
    resume([&] { n = List1->ListCount(); });
    resume([&] {
        if (curindex < n - 1)
            curindex = curindex + 1;
        else
            curindex = 0;
    });
    resume([&] { List1->setSelected(curindex, true); });
}

// ---- Loop mode and full screen ---------------------------------------------------------------

// Every click on "Repeat Track" turns loop mode on, whatever the box's mark shows.
void Form1::Check1_Click()
{
    WindowsMediaPlayer1->settings().setMode(QStringLiteral("loop"), true);
}

// Every click on "Continue List" turns loop mode off.
void Form1::Check2_Click()
{
    WindowsMediaPlayer1->settings().setMode(QStringLiteral("loop"), false);
}

// A refused switch to full screen is passed over in silence.
void Form1::Command1_Click()
{
    tk::ResumeNext resume; // error-ignoring mode
    resume([&] { WindowsMediaPlayer1->setFullScreen(true); });
}

// The player's double click goes full screen, but only while it plays.
void Form1::FullScreenOnPlay(qint32, qint32, qint32, qint32)
{
    const std::int32_t state = WindowsMediaPlayer1->playState();
    if (state == media::psPlaying)
        WindowsMediaPlayer1->setFullScreen(true);
}
