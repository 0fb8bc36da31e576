#pragma once
// Form1: the player window. A folder browser (drive list, folder list, file list of media) beside
// the embedded media player; a once-a-second tick that plays the folder through; loop and full
// screen switches; the shop link and the About button; and its tray presence (src/tray/).

#include "media/Engine.h"
#include "toolkit/Controls.h"
#include "toolkit/FileSystemLists.h"
#include "toolkit/Form.h"

#include <cstdint>

namespace media
{
class PlayerControl;
}
namespace skin
{
class Skinner;
}

class Form1 : public tk::Form
{
public:
    // `engineFactory` makes the player's engine (empty: the libmpv engine).
    explicit Form1(media::EngineFactory engineFactory = {});
    ~Form1() override;

    // Controls, valid while the window is loaded.
    tk::DriveListBox* Drive1 = nullptr;
    tk::DirListBox* Dir1 = nullptr;
    tk::FileListBox* List1 = nullptr;
    media::PlayerControl* WindowsMediaPlayer1 = nullptr;
    tk::CheckBox* Check1 = nullptr;
    tk::CheckBox* Check2 = nullptr;
    tk::CommandButton* Command1 = nullptr;
    tk::CommandButton* Command2 = nullptr;
    tk::CommandButton* Command3 = nullptr;
    tk::Timer* Timer1 = nullptr;
    skin::Skinner* Skinner1 = nullptr;
    tk::Menu* mPopupSys = nullptr;
    tk::Menu* mPopRestore = nullptr;
    tk::Menu* mPopExit = nullptr;

    // The index of the file-list entry loaded last. A folder can hold more entries than a 16-bit
    // index counts, so it is as wide as the list's own index: every entry plays and is followed by
    // the next. For lists of up to 32,767 entries it takes the values a 16-bit index would.
    std::int32_t curindex = 0;

    // Advances curindex (wrapping to the first entry) and selects that entry of the file list.
    void nextindex();

    // Handlers of the window's events (tray presence: src/tray/Form1Tray.cpp).
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;
    void Form_MouseMove(qint16& Button, qint16& Shift, float& X, float& Y) override;

    // Handlers of the controls' events.
    void Drive1_Change();
    void Dir1_Change();
    void List1_Click();
    void Timer1_Timer();
    void Check1_Click();
    void Check2_Click();
    void Command1_Click();
    void FullScreenOnPlay(qint32 nButton, qint32 nShiftState, qint32 fX, qint32 fY);
    void Command2_Click();
    void Command3_Click();
    void mPopRestore_Click();
    void mPopExit_Click();

    // Texts of the window.
    static const QString kCaptionAtLoad; // stored in the definition
    static const QString kCaption;       // set by every tick
    static const QString kFilePattern;
    // The player control's stored start-up block (164 bytes).
    static QByteArray playerStartupBlock();

protected:
    void Definition(tk::FormWidget& window) override;
    void ControlsGone() override;

private:
    void restoreSteps();
    media::EngineFactory engineFactory_;
};
