#pragma once
// What device management does: shows one drive's stored settings, changes them, adds a drive
// to the bus list and deletes one. The list is written back at close; every change reaches
// polling, commands and every window that shows the drive at once.

#include "common/Result.h"
#include "devices/DevListClass.h"

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TDeviceClass;
class TMainCore;

// The dialog's fields as typed and chosen.
struct TDevFields {
    QString Name;
    QString Address;
    int TypeIndex = -1; // position in the device-type list, -1 for none chosen
    // The user picked the type since the fields were shown. A type merely shown is the shown
    // drive's, so a new drive does not take it.
    bool TypeChosen = false;
    int Animation = 0; // 0 none, 1..5
    // The user picked the picture since the fields were shown: a new drive gets that picture,
    // or none, never the shown drive's.
    bool AnimationChosen = false;
    uint8_t Flags = 0; // data byte 4: enabled and the four panel buttons
    QString Left;
    QString Top;
    QString Height;
    QString Width;
    bool operator==(const TDevFields&) const = default;
};

class TDevManage {
public:
    static constexpr int MinAddress = 1;
    static constexpr int MaxAddress = 247;
    static constexpr uint8_t FlagBits = 0x1F;
    // Space left between a new drive's picture and the one it would have covered.
    static constexpr int PictureGap = 20;

    explicit TDevManage(TMainCore& core);

    // The drive shown; the current device when the dialog opens.
    TDeviceClass* D7 = nullptr;

    // The drive's picture on the desktop, where it has one: its place is shown rather than
    // the stored one, so a dragged picture shows where it now stands.
    std::function<std::optional<QRect>(const TDeviceClass*)> PictureGeometry;

    // The dialog's caption.
    QString Caption() const;

    // Every showing: the current device's fields; none without a current device.
    std::optional<TDevFields> Show();
    std::optional<TDevFields> FieldsOf(const TDeviceClass* dev) const;

    // Update needs a drive, a name and an address of the number characters; otherwise the
    // button does nothing.
    bool CanUpdate(const TDevFields& f) const;
    // The checks of Add, asked before the user confirms: an address of 1..247 no other drive
    // has, picture fields of 0..65535.
    TResult CheckUpdate(const TDevFields& f) const;
    // After the user confirmed: name, address, series, flags and picture, applied at once.
    // Fails, changing nothing, where CheckUpdate fails.
    TResult Update(const TDevFields& f);

    // Add needs a name and an address of the number characters; otherwise nothing happens.
    bool CanAdd(const TDevFields& f) const;
    // Whether the fields make a new drive: an address of 1..247 no drive has, picture fields
    // of 0..65535. Asked before the user confirms.
    TResult CheckAdd(const TDevFields& f) const;
    // The question before adding: what drive is added, and of which type.
    QString AddQuestion(const TDevFields& f) const;
    // The new drive takes the type only when the user chose one, and its picture goes where
    // it covers no other drive's picture.
    TResult Add(const TDevFields& f);

    // The typed address of the drive to delete: fails with the message to show, also when no
    // drive has the address.
    TResult CheckDelete(const QString& addressText, int& address) const;
    // The question before deleting: which drive goes.
    QString DeleteQuestion(int address) const;
    // Deletes the first drive with the address (after the user confirmed); false when there
    // is none. The drive after it is shown next, or the one before it when it was the last.
    bool Delete(int address);

    // The drive after the one shown (the first after the last); nothing without one.
    std::optional<TDevFields> Next();

private:
    TResult checkFields(const TDevFields& f, const TDeviceClass* self) const;
    TResult readPicture(const TDevFields& f, std::array<uint16_t, 4>& words) const;
    void writeFields(std::array<uint8_t, 60>& data, const TDevFields& f,
                     const std::array<uint16_t, 4>& words) const;
    // Where the pictures of the drives stand now.
    std::vector<QRect> pictures() const;
    // Moves the new drive's picture in data clear of every other picture.
    void placeClear(std::array<uint8_t, 60>& data) const;

    TMainCore& FCore;
    TDeviceRemovalWatch FWatch;
};
