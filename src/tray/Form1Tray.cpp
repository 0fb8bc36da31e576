// Form1's tray presence: showing the window at load, hiding it when minimised, and the way back.

#include "player/Form1.h"

void Form1::Form_Load()
{
    setVisible(true);
    Refresh();
}

void Form1::Form_Resize() {}

void Form1::Form_Unload(int&) {}

void Form1::Form_MouseMove(qint16&, qint16&, float&, float&) {}

void Form1::restoreSteps()
{
    setWindowState(tk::vbNormal);
    Show();
}

void Form1::mPopRestore_Click() { restoreSteps(); }

void Form1::mPopExit_Click() { Unload(); }
