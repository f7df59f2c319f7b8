#pragma once
// The desktop's labels and drive pictures drawn on the main window's desktop panel: a label a
// value, an animated picture a drive that turns while the drive runs. In drag mode both move
// to where they are dragged; a double-click on a label opens the label dialog, on a picture
// the drive's device management.

#include <QObject>
#include <QRect>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "devices/DevListClass.h"
#include "devices/MonitorGridItems.h"

class QLabel;
class QMovie;
class QWidget;
class TDesktop;
struct TDeskLabel;
class TDeviceClass;
class TMainCore;

class TDeskView : public QObject {
    Q_OBJECT
public:
    TDeskView(QWidget* desk, TDesktop& desktop, TMainCore& core);
    ~TDeskView() override;

    std::function<void()> OnLabelDblClick;
    std::function<void(TDeviceClass*)> OnPictureDblClick;

    // Start-up: every drive with an animation number gets its picture; the current device
    // ends as the last drive of the list.
    void CreateDevAnimations();
    void CreateDevAnimation(TDeviceClass* dev);
    // Starts or stops the drive's picture by whether it runs.
    void SetDevAnimation(TDeviceClass* dev);
    // Once a second: a drive that stopped answering stands still, and every drive's badge
    // says what it does now.
    void CheckAnimations();
    // The badge under the drive's picture (name, address, state) and the picture's tooltip
    // with its live values, brought up to date.
    void RefreshBadge(TDeviceClass* dev);
    QLabel* Badge(const TDeviceClass* dev) const;
    // Every label drawn again: the choice to show value names changed.
    void RefreshLabels();
    // After each good reply: the drive's labels, and its picture after a state reply.
    void ReplyArrived(TDeviceClass* dev, uint16_t sendAdd, uint8_t function);

    // The drive's picture (its Img), or nullptr.
    QLabel* Picture(const TDeviceClass* dev) const;
    QMovie* Movie(const TDeviceClass* dev) const;
    std::optional<QRect> PictureGeometry(const TDeviceClass* dev) const;
    void SetPictureGeometry(const TDeviceClass* dev, const QRect& rect);
    // The drive's picture, where it has one, takes the place and size of its stored data.
    void PlacePicture(const TDeviceClass* dev);
    // The drive's settings changed: its picture is the one they name (or none), where they
    // put it.
    void DeviceChanged(TDeviceClass* dev);
    QLabel* LabelView(int id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPicture {
        QLabel* Img = nullptr;
        QLabel* Caption = nullptr; // the badge under the picture
        QMovie* Movie = nullptr;
        int Number = 0; // the animation shown, 1..5
    };
    void placeBadge(const TPicture& pic);
    std::vector<std::pair<QString, QString>> liveValues(const TDeviceClass& dev);
    void labelAdded(const TDeskLabel& label);
    void labelChanged(const TDeskLabel& label);
    void labelRemoved(int id);
    void removePicture(const TDeviceClass* dev);
    TDeviceClass* deviceOf(const QObject* picture) const;
    int labelIdOf(const QObject* label) const;
    // The file of animation n, read once; empty when it cannot be read.
    QByteArray templateOf(int n, QString& error);

    QWidget* FDesk;
    TDesktop& FDesktop;
    TMainCore& FCore;
    std::map<const TDeviceClass*, TPicture> FPictures;
    std::map<int, QLabel*> FLabels; // by label id
    std::array<QByteArray, 5> FTemplates;
    // The monitor panel's named values, by series, read once from the database.
    std::map<QString, TMonitorGridItems> FGridItems;
    // One drag: the press point on the control.
    bool FClickDown = false;
    QPoint FPress;
    TDeviceRemovalWatch FWatch;
};
