#pragma once
// What the desktop holds besides the monitor panels, without drawing it: the value labels,
// the drag mode, and where each drive's animated picture goes. The desktop view (DeskView.h)
// draws it on the main window; the label, layout and device-management dialogs change it.

#include "desktop/labels/DeskLabels.h"
#include "devices/MonitorValueNames.h"
#include "devices/DevListClass.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class TDeviceClass;
class TMainCore;

// A drive's picture on the desktop: its place, and its size when the drive's data sets one.
// How a label reads on the desktop, and what its tooltip says.
struct TLabelShown {
    QString Text;
    QString Tip;
};

struct TAnimPlace {
    int Left = 0;
    int Top = 0;
    int Height = 0; // 0: the picture's default size
    int Width = 0;
};

class TDesktop {
public:
    // The size of a picture whose drive sets none.
    static constexpr int DefaultPictureSize = 105;
    static constexpr int AnimationCount = 5;

    explicit TDesktop(TMainCore& core);
    TDesktop(const TDesktop&) = delete;
    TDesktop& operator=(const TDesktop&) = delete;

    // Drag mode: labels and pictures move where they are dragged.
    bool UpdateLayout = false;
    TDeskLabels Labels;
    // Each label shows the name of its value before it (the layout dialog's choice).
    bool ShowLabelNames = false;

    // A label's value with its unit ("50.00 Hz"), the value's name before it when asked; the
    // tooltip names the drive and the value, so a label moved near another picture still
    // says whose it is.
    TLabelShown LabelShown(const TDeskLabel& label);

    // The picture file of animation number n (1..5), below the program folder.
    static QString AnimationFile(int n);
    // Where the drive's picture goes: its stored place and size where they are set, else
    // side by side in a row by the drive's position in the list.
    static TAnimPlace AnimationPlace(const TDeviceClass& dev);
    // Whether the drive's picture turns: it answered within 9 seconds and runs.
    static bool AnimationRuns(const TDeviceClass& dev);
    // A picture that cannot be shown: the event message, by animation number.
    void ReportPictureError(int n, const QString& error);

    // A label dragged in drag mode stays where it was put: the Labels section is saved.
    void LabelDragged(int id, int left, int top);
    // The labels as they are now, into the settings file at once.
    TResult SaveLabels();
    // A drive's picture dragged: its place goes into the drive's data, and the list to its
    // file.
    void PictureDragged(TDeviceClass& dev, int left, int top);

private:
    // The drive's named values, from its monitor panel items and the records of its series.
    const std::vector<TMonitorValue>& valuesOf(const TDeviceClass& dev);

    TMainCore& FCore;
    // By drive serial, with the number of monitor slices they were read for.
    std::map<int, std::pair<size_t, std::vector<TMonitorValue>>> FValues;
    std::optional<bool> FDbOpen;
    TSubscription FRecordsWatch;
    // The labels of a deleted drive go with it; those of a readdressed one follow it.
    TDeviceRemovalWatch FWatch;
    TSubscription FChangeWatch;
};
