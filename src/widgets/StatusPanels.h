#pragma once
// A status bar of sunken text panels: each of its stated width, widened where its text needs
// more (an English caption is often longer than the Chinese one); the last takes the rest.

#include <QList>
#include <QString>

class QLabel;
class QStatusBar;

// Adds one panel a width, named prefix0, prefix1, ...; the last one stretches.
QList<QLabel*> AddStatusPanels(QStatusBar* bar, const QString& namePrefix,
                               const QList<int>& widths);
// Sets a panel's text and widens it to the text where the stated width is too narrow.
void SetPanelText(QLabel* panel, const QString& text);
