/*
 * Drives keyboard focus with synthetic Tab and Shift+Tab presses and reports where it lands, one
 * entry per press. owningControl maps focus on an inner part, such as a child of a composite
 * widget, to the listed control that contains it. namesOf turns such a result into strings for
 * assertion messages.
 */
#include "support/FocusChain.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace testing_support
{

QWidget* owningControl(const std::vector<QWidget*>& controls, QWidget* w)
{
    // Climbs from `w` through its parents; the first one found in `controls` wins, so with nested
    // listed controls the innermost is returned. A null `w` yields nullptr.
    for (QWidget* up = w; up; up = up->parentWidget())
        if (std::find(controls.begin(), controls.end(), up) != controls.end())
            return up;
    return w;
}

std::vector<std::string> namesOf(const std::vector<QWidget*>& widgets)
{
    std::vector<std::string> names;
    for (QWidget* w : widgets)
        names.push_back(!w                          ? std::string("(none)")
                        : w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                                    : w->objectName().toStdString());
    return names;
}

std::vector<QWidget*> tabWalk(const std::vector<QWidget*>& controls, int presses, bool backwards)
{
    std::vector<QWidget*> seen;
    const Qt::Key key = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
    const Qt::KeyboardModifiers mods = backwards ? Qt::ShiftModifier : Qt::NoModifier;
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        // With nothing focused the press has nowhere to go; a null entry keeps the result exactly
        // `presses` long.
        if (!focus) {
            seen.push_back(nullptr);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(focus, &press);
        // The release goes to whoever holds the focus after the press, since the press may have
        // moved it.
        if (QWidget* still = QApplication::focusWidget()) {
            QKeyEvent release(QEvent::KeyRelease, key, mods);
            QApplication::sendEvent(still, &release);
        }
        // Lets posted focus changes settle before the new focus is read.
        QApplication::processEvents();
        seen.push_back(owningControl(controls, QApplication::focusWidget()));
    }
    return seen;
}

} // namespace testing_support
