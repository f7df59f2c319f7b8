/*
 * FitRect does the clamping for both window sizes and child positions, within the free area of the
 * widget's screen or else the primary one. With no area known, only the minimum size or
 * non-negative coordinates are enforced.
 */
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect FitRect(const QRect& wanted, const QRect& available) {
    // std::clamp needs low <= high, so the minimum gives way on a small screen: 300 pixels
    // available yields 300, not 320.
    const int width =
        std::clamp(wanted.width(), std::min(MinWindowWidth, available.width()), available.width());
    const int height = std::clamp(wanted.height(), std::min(MinWindowHeight, available.height()),
                                  available.height());
    const int left = std::clamp(wanted.left(), available.left(), available.right() + 1 - width);
    const int top = std::clamp(wanted.top(), available.top(), available.bottom() + 1 - height);
    return {left, top, width, height};
}

namespace {
QRect AvailableFor(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

void ResizeOnScreen(QWidget* window, int width, int height, bool centre) {
    const QRect available = AvailableFor(window);
    if (available.isEmpty()) {
        window->resize(std::max(width, MinWindowWidth), std::max(height, MinWindowHeight));
        return;
    }
    QRect wanted(window->pos(), QSize(width, height));
    if (centre) wanted.moveCenter(available.center());
    const QRect fitted = FitRect(wanted, available);
    window->resize(fitted.size());
    if (centre) window->move(fitted.topLeft());
}

void MoveOnScreen(QWidget* child, int left, int top) {
    const QRect available = AvailableFor(child);
    if (available.isEmpty()) {
        child->move(std::max(0, left), std::max(0, top));
        return;
    }
    // Child positions are relative to the parent, so the area starts at 0,0. Only the position is
    // used: a 100-wide child counts as 320 and stops at 1600 of 1920 pixels.
    const QRect inside =
        FitRect(QRect(QPoint(left, top), child->size()), QRect(QPoint(0, 0), available.size()));
    child->move(inside.topLeft());
}
