#include "WindowLayout.h"

#include "app/SettingsWindowLayout.h"
#include "common/GridWidths.h"

#include <QTableWidget>

void ApplyWindowLayout(QWidget* window, QTableWidget* grid, const TWindowLayout& layout) {
    if (layout.Height && layout.Width) window->resize(*layout.Width, *layout.Height);
    if (!grid || !layout.GridText) return;
    QList<int> widths;
    for (int c = 0; c < grid->columnCount(); ++c) widths << grid->columnWidth(c);
    widths = TextToGridWidths(widths, *layout.GridText);
    for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnWidth(c, widths[c]);
}

QString GridWidthsText(const QTableWidget* grid) {
    QList<int> widths;
    for (int c = 0; c < grid->columnCount(); ++c) widths << grid->columnWidth(c);
    return GridWidthsToText(widths);
}
