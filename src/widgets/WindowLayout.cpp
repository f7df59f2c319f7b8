/*
 * Stored layouts are read through the core and applied to a window and its optional grid, and a
 * grid's current widths are turned back into text. Layout values that are not set leave the window
 * or grid as it is.
 */
#include "WindowLayout.h"

#include "ScreenFit.h"

#include "UserPrompt.h"
#include "app/MainCore.h"
#include "app/SettingsWindowLayout.h"
#include "common/GridWidths.h"

#include <QTableWidget>

void ApplyWindowLayout(QWidget* window, QTableWidget* grid, const TWindowLayout& layout) {
    if (layout.Height && layout.Width) ResizeOnScreen(window, *layout.Width, *layout.Height, false);
    if (!grid || !layout.GridText) return;
    QList<int> widths;
    for (int c = 0; c < grid->columnCount(); ++c) widths << grid->columnWidth(c);
    // The current widths go in as the starting point; the loop below needs an entry back for each
    // column.
    widths = TextToGridWidths(widths, *layout.GridText);
    for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnWidth(c, widths[c]);
}

QString GridWidthsText(const QTableWidget* grid) {
    QList<int> widths;
    for (int c = 0; c < grid->columnCount(); ++c) widths << grid->columnWidth(c);
    return GridWidthsToText(widths);
}

TWindowLayout LoadFirstShowLayout(const TMainCore& core, TUserPrompt& prompt,
                                  const QString& windowKey, QWidget* window, QTableWidget* grid) {
    TWindowLayout layout;
    // A failed read does not stop the showing: whatever layout holds is still applied and
    // returned.
    if (const TResult read = core.LoadWindowLayout(windowKey, layout); !read)
        prompt.ShowMessage(read.Message());
    ApplyWindowLayout(window, grid, layout);
    return layout;
}
