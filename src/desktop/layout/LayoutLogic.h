#pragma once
// What the layout dialog changes: the desktop's background picture and its stretch, a
// maximised start, the language and the drag mode. The picture and the maximised start take
// effect at the next start, the language in windows opened from now on.

#include "common/Result.h"

#include <QString>

class TDesktop;
class TMainCore;

struct TLayoutValues {
    QString Background; // file name below Lst/
    bool Stretch = true;
    bool FormMax = false;
    bool English = false;
    bool LabelNames = false; // the desktop labels show their values' names
    bool operator==(const TLayoutValues&) const = default;
};

class TLayoutLogic {
public:
    TLayoutLogic(TMainCore& core, TDesktop& desktop);

    bool DragMode() const;
    void SetDragMode(bool on);
    // After the user confirmed: the language at once, and everything written to the settings
    // file now (the close writes it again with the window's size). The main window keeps the
    // background, its stretch and the maximised start.
    TResult Save(const TLayoutValues& values);

private:
    TMainCore& FCore;
    TDesktop& FDesktop;
};
