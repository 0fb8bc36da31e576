// Form1's links away from the player: the shop page and the About window.

#include "player/Form1.h"

void Form1::Command2_Click() {}

void Form1::Command3_Click() {}
