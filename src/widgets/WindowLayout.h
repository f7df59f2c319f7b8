#pragma once
// A tool window's stored size and grid column widths, applied on its first showing, and read
// back from the window when it is written to the settings at close.

#include <QList>
#include <QString>

class QTableWidget;
class QWidget;
class TMainCore;
class TUserPrompt;
struct TWindowLayout;

// Applies the height, width and column-width text that were read; the rest of the layout
// (selector positions, check boxes, channel marks) belongs to the window itself.
void ApplyWindowLayout(QWidget* window, QTableWidget* grid, const TWindowLayout& layout);
// The column-width text of a grid, as the settings keep it.
QString GridWidthsText(const QTableWidget* grid);

// A tool window's first showing: its stored layout read and its size and grid widths applied;
// a failed read is shown to the user. The rest of the layout is returned for the window.
TWindowLayout LoadFirstShowLayout(const TMainCore& core, TUserPrompt& prompt,
                                  const QString& windowKey, QWidget* window, QTableWidget* grid);
