#include "toolkit/DefaultFont.h"

#include <QStringList>

namespace tk
{

QFont defaultFont()
{
    // Looked up by family name through the font database (fontconfig): no file is opened before
    // the first text is drawn.
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

} // namespace tk
