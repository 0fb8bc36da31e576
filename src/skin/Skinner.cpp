#include "skin/Skinner.h"

#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace skin
{

Skinner::Skinner(QWidget* window, const SkinSettings& settings)
    : QObject(window), settings_(settings)
{
    // The body skin: flat, even controls in the Fusion style, whatever the desktop's style is;
    // colours stay the user's (the window definition names system colours).
    if (settings_.bodyskin != 0) {
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
            style->setParent(this);
            window->setStyle(style);
            for (QWidget* child : window->findChildren<QWidget*>())
                child->setStyle(style);
        }
    }
}

} // namespace skin
