/*
 * Builds sunken status bar labels and widens them when a text needs more room. Each label carries
 * its stated width as a property, which SetPanelText reads back as the lower limit.
 */
#include "StatusPanels.h"

#include <QLabel>
#include <QStatusBar>
#include <algorithm>

namespace {
const char* const StatedWidth = "statedWidth";
constexpr int TextMargin = 12; // frame and padding around the text
} // namespace

QList<QLabel*> AddStatusPanels(QStatusBar* bar, const QString& namePrefix,
                               const QList<int>& widths) {
    QList<QLabel*> panels;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        auto* p = new QLabel(bar);
        p->setObjectName(namePrefix + QString::number(i));
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setProperty(StatedWidth, widths[i]);
        const bool last = i == widths.size() - 1;
        // Only the last panel keeps an open maximum width and takes up the spare room;
        // SetPanelText recognises it by that maximum.
        if (last)
            p->setMinimumWidth(widths[i]);
        else
            p->setFixedWidth(widths[i]);
        bar->addWidget(p, last ? 1 : 0);
        panels << p;
    }
    return panels;
}

void SetPanelText(QLabel* panel, const QString& text) {
    panel->setText(text);
    // Measuring from the stated width lets a panel shrink back: with 80 stated, a text of 100
    // pixels gives 112, and a later one of 30 gives 80 again.
    const int stated = panel->property(StatedWidth).toInt();
    const int needed = panel->fontMetrics().horizontalAdvance(text) + TextMargin;
    if (panel->maximumWidth() == QWIDGETSIZE_MAX)
        panel->setMinimumWidth(std::max(stated, needed));
    else
        panel->setFixedWidth(std::max(stated, needed));
}
