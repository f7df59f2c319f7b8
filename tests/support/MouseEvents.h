#pragma once
// Mouse events sent straight to a widget, as the window system delivers them, for the tests
// of windows and charts.

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QTableWidget>
#include <QWidget>

// The left button pressed, moved with it held, double-clicked or released at pos.
inline void SendLeftMouse(QWidget* w, QEvent::Type type, QPoint pos) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// An event of the left button with the buttons held after it; a move is no button's own.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A double-click on a grid cell, as the mouse gives it.
inline void DoubleClickCell(QTableWidget* grid, int row, int col) {
    const QPoint cell = grid->visualRect(grid->model()->index(row, col)).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        SendMouse(grid->viewport(), type, cell,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
}
