#pragma once
// Walking a window's Tab chain as the user does: Tab (or Shift+Tab) pressed on the widget that
// holds the focus, and where the focus goes.

#include <QWidget>
#include <string>
#include <vector>

namespace testing_support
{

// Presses Tab (Shift+Tab when `backwards`) `presses` times on the focused widget and returns,
// for each press, the one of `controls` that then holds the focus (itself or an inner part of
// it), or the focused widget itself when it belongs to none of them (nullptr: no focus).
std::vector<QWidget*> tabWalk(const std::vector<QWidget*>& controls, int presses, bool backwards);

// The one of `controls` that holds `w` (itself or an inner part), else `w`.
QWidget* owningControl(const std::vector<QWidget*>& controls, QWidget* w);

// The widgets by their object names (else their class names; "(none)" for nullptr), for messages.
std::vector<std::string> namesOf(const std::vector<QWidget*>& widgets);

} // namespace testing_support
