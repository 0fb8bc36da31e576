#pragma once
// frmAbout: the About window. The logo, the product-and-version label, two thin lines and an OK
// button that closes it (Enter and Escape act as OK). It also offers two operations that find and
// start the System Information tool through the registry.

#include "platform/Registry.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"

#include <array>

class frmAbout : public tk::Form
{
public:
    // Controls, valid while the window is loaded.
    tk::PictureBox* picIcon = nullptr;
    tk::CommandButton* cmdOK = nullptr;
    std::array<tk::Line*, 2> Line1 = {}; // indexed 0 and 1
    tk::Label* lblDisclaimer = nullptr;

    // Finds the System Information tool through the registry and starts it, or tells the user
    // that it is unavailable. Never passes an error on.
    void StartSysInfo();

    // Reads the value `SubKeyRef` of key `KeyName` under `KeyRoot` into `KeyVal` as text; true
    // when the value was read. A failure of the registry gives false and an empty text.
    bool GetKeyValue(platform::HKEY& KeyRoot, QString& KeyName, QString& SubKeyRef,
                     QString& KeyVal);

    void cmdOK_Click();

    // Texts and places of the window.
    static const QString kCaption;
    static const QString kDisclaimer;
    static constexpr int kLeft = 156, kTop = 129, kWidth = 327, kHeight = 201;

protected:
    void Definition(tk::FormWidget& window) override;
    void ControlsGone() override;
};

// The one About window of the program: made on first use, held until the program ends.
frmAbout& theAboutWindow();
