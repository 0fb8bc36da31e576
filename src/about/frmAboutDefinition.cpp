// frmAbout's window definition: a fixed dialog frame without task-bar button at a fixed place,
// the logo in a sunken picture box, the OK button (default and cancel button), the two lines and
// the label. Everything here is fixed; nothing is read at run time.

#include "about/frmAbout.h"

#include "toolkit/WindowFrame.h"

#include <QIcon>
#include <QPixmap>

const QString frmAbout::kCaption = QStringLiteral("About KTQ");
const QString frmAbout::kDisclaimer = QStringLiteral("Vorendal Media Player 2.0.31.4");

void frmAbout::Definition(tk::FormWidget& window)
{
    tk::setFixedDialogFrame(window, kLeft, kTop, kWidth, kHeight);
    tk::setShowInTaskbar(window, false);
    window.setWindowTitle(kCaption);
    const QPixmap logo(QStringLiteral(":/logo.png"));
    window.setWindowIcon(QIcon(logo));
    tk::setSysColors(&window, tk::vbHighlight);
    setScaleMode(tk::vbTwips);

    // The lines lie on the window's surface, under the picture box and the button; only their
    // ends between the picture box and the window's right edge show.
    Line1[1] = new tk::Line(&window, {6, 152}, {5654.0 / 15.0, 152}, 1, QColor(128, 128, 128));
    Line1[0] = new tk::Line(&window, {16, 152}, {336, 152}, 2, QColor(255, 255, 255));

    picIcon = new tk::PictureBox(logo, &window);
    picIcon->move(0, 8);

    cmdOK = new tk::CommandButton(QStringLiteral("OK"), &window);
    tk::place(cmdOK, 240, 175, 84, 23);
    cmdOK->setPicture(QPixmap(QStringLiteral(":/buttonface.png")));
    setDefaultButton(cmdOK);
    setCancelButton(cmdOK);

    lblDisclaimer = new tk::Label(kDisclaimer, &window);
    tk::place(lblDisclaimer, 17, 175, 258, 15);
    tk::setSysColors(lblDisclaimer, tk::vbHighlight);
    QPalette text = lblDisclaimer->palette();
    text.setColor(QPalette::WindowText, QColor(255, 255, 255));
    lblDisclaimer->setPalette(text);
    lblDisclaimer->lower();
    for (tk::Line* line : Line1)
        line->lower();

    // Tab order: the button (tab index 0), then the picture box; the label takes no focus.
    cmdOK->setFocusPolicy(Qt::StrongFocus);
    picIcon->setFocusPolicy(Qt::StrongFocus);
    lblDisclaimer->setFocusPolicy(Qt::NoFocus);
    QWidget::setTabOrder(cmdOK, picIcon);
    cmdOK->setFocus();

    bind(cmdOK, &tk::CommandButton::Click, "cmdOK_Click", [this] { cmdOK_Click(); });
}

void frmAbout::ControlsGone()
{
    picIcon = nullptr;
    cmdOK = nullptr;
    Line1 = {};
    lblDisclaimer = nullptr;
}
