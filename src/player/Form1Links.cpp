// Form1's links away from the player: the shop page and the About window.

#include "player/Form1.h"

#include "about/frmAbout.h"
#include "platform/ProgramStart.h"

namespace
{

// The maker's shop page, opened with the handler of its scheme: the default web browser.
const QString kShopCommand =
    QStringLiteral("rundll32.exe url.dll,FileProtocolHandler http://www.vorendal.com/shop_en.html");

} // namespace

// Opens the shop page and returns at once; whether the browser opened is not checked.
void Form1::Command2_Click()
{
    platform::Shell(kShopCommand, platform::vbMaximizedFocus);
}

// Shows the one About window, modeless and without owner; it is made on the first click.
void Form1::Command3_Click()
{
    theAboutWindow().Show();
}
