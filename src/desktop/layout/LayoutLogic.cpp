/*
 * Copies confirmed layout values into the program's settings and the running desktop, then saves
 * them; drag mode goes straight to the desktop.
 */
#include "LayoutLogic.h"

#include "app/MainCore.h"
#include "desktop/Desktop.h"

TLayoutLogic::TLayoutLogic(TMainCore& core, TDesktop& desktop)
    : FCore(core)
    , FDesktop(desktop) {}

bool TLayoutLogic::DragMode() const {
    return FDesktop.UpdateLayout;
}

void TLayoutLogic::SetDragMode(bool on) {
    FDesktop.UpdateLayout = on;
}

TResult TLayoutLogic::Save(const TLayoutValues& values) {
    FCore.English = values.English;
    FCore.ChangeFlags |= ChangeFlag::Desktop;
    FCore.Settings.Background = values.Background;
    FCore.Settings.Stretch = values.Stretch;
    FCore.Settings.FormMax = values.FormMax;
    FCore.Settings.LabelNames = values.LabelNames;
    FDesktop.ShowLabelNames = values.LabelNames;
    // Comes last so that the new values are the ones saved; a failure does not take them back
    // here.
    return FCore.SaveSettingsNow(ChangeFlag::Desktop);
}
