#pragma once
// The screen object of the toolkit.

namespace tk::Screen
{

// Twips per screen pixel horizontally: 1440 / logical dots per inch (15 at 96 dpi).
float TwipsPerPixelX();

} // namespace tk::Screen
