#pragma once
// The toolkit's default font: what every window and its controls use when a window definition
// names no font of its own.

#include <QFont>

namespace tk
{

// A sans serif of 11 px, which is 8 points at 96 dots per inch rounded to whole pixels, as window
// layouts in pixels are made for. Its family is Liberation Sans, whose letters have the widths of
// Arial's, the widths such layouts were measured against, so every caption fits the box made for
// it; where that family is missing, a font with the same widths (Arimo, Arial, Nimbus Sans,
// Helvetica), else the desktop's sans serif.
QFont defaultFont();

} // namespace tk
