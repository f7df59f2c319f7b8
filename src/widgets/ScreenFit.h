#pragma once
// Sizes and places from the settings, fitted to the screen they are used on: a window saved
// on a larger screen, or a value typed by hand, must not put the menu or the window itself out
// of reach.

#include <QRect>

class QWidget;

// The smallest a window is made: its menu and a few controls stay usable.
constexpr int MinWindowWidth = 320;
constexpr int MinWindowHeight = 200;

// wanted shrunk to fit into available (never below the minimum, nor beyond available), and
// moved so that all of it lies inside.
QRect FitRect(const QRect& wanted, const QRect& available);
// A top-level window of the stored size, fitted to its screen; centred on it with centre.
void ResizeOnScreen(QWidget* window, int width, int height, bool centre);
// A child widget at the stored place, kept where the screen can show it: its parent may not
// have its final size yet.
void MoveOnScreen(QWidget* child, int left, int top);
