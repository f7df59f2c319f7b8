#pragma once
// The desktop value labels: each shows one live value of one drive in a chosen size and
// colour, at a place on the desktop. They are kept in the Labels section of the settings file,
// one line a label; this list holds them and their texts, and the desktop view draws them.

#include "app/Settings.h"
#include "common/ValueFormat.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TCommLayer;
class TDeviceClass;

// A colour of the colour lists (label colour, desktop colour).
struct TRgb {
    uint8_t R = 0, G = 0, B = 0;
    bool operator==(const TRgb&) const = default;
};

constexpr int ColorCount = 16;
constexpr int WhiteIndex = 15;
// The 16 names of the colour lists, in list order.
QStringList ColorNames();
// White for any position other than 0..14.
TRgb ColorIndexToColor(int index);
// 15 for any colour not at positions 0..14.
int ColorToColorIndex(const TRgb& color);

// What a label shows while its value is unknown: the drive has not answered yet, it is silent,
// or there is no such drive. Never empty, so that the label can be seen and dragged.
QString NoValueText();

struct TDeskLabel {
    int Id = 0; // identity while the program runs
    int Left = 0;
    int Top = 0;
    uint8_t FontSize = 12;
    uint8_t ColorIndex = 0;       // position in the colour list
    uint32_t Tag = 0;             // (dot code * 256 + index) * 256 + address
    QString Text = NoValueText(); // the drive's value, once it has sent it

    static uint32_t MakeTag(uint8_t dot, uint8_t index, uint8_t address) {
        return (uint32_t{dot} * 256 + index) * 256 + address;
    }
    uint8_t Address() const { return static_cast<uint8_t>(Tag & 0xFF); }
    uint8_t Index() const { return static_cast<uint8_t>(Tag >> 8 & 0xFF); }
    uint8_t Dot() const { return static_cast<uint8_t>(Tag >> 16 & 0xFF); }
};

// The settings line of a label: the key holds address, left and top, the value size,
// colour, dot code and index, each as upper-case hex.
QString LabelKeyText(const TDeskLabel& label);
QString LabelValueText(const TDeskLabel& label);
// A label from its settings line (key and value joined, '=' removed, at most 20 bytes
// decoded); none when the line is not the hex of at least the 11 bytes a label needs.
std::optional<TDeskLabel> ParseLabelLine(const QString& key, const QString& value);

class TDeskLabels {
public:
    TDeskLabels(TCommLayer& comm, const TValueScale& scale);

    // LabelList, in creation order. Exists from the first load or add on. Changed only
    // through the methods below, which keep the by-address index in step.
    std::vector<TDeskLabel> LabelList;
    bool Created = false;

    // The view follows the list through these.
    std::function<void(const TDeskLabel&)> OnAdded;
    std::function<void(const TDeskLabel&)> OnChanged;
    std::function<void(int id)> OnRemoved;

    // The labels of the settings file; a line that does not parse is skipped with an event
    // message, the others load.
    void LoadDeskLabels(const std::vector<TLabelLine>& lines, bool english);
    // The device's current values into its labels. A label whose index lies beyond the
    // device's monitor data keeps its text.
    void RefreshDeskLabels(const TDeviceClass& dev);
    // The drive at the address has gone silent: its labels show NoValueText, not a value that
    // no longer holds, until it answers again.
    void ForgetValues(uint8_t address);

    TDeskLabel* Find(int id);
    const TDeskLabel* Find(int id) const;
    const TDeskLabel& Add(TDeskLabel label);
    // Removes the first label with the tag; false when there is none.
    bool Delete(uint32_t tag);
    // Takes the size, colour and tag; the place stays. Another value shows NoValueText until
    // the drive's next reply.
    bool Change(int id, uint8_t fontSize, uint8_t colorIndex, uint32_t tag);
    bool Move(int id, int left, int top);
    // Removes every label of the address (a drive deleted); true when one went.
    bool RemoveOfAddress(uint8_t address);
    // The labels of a drive given another address follow it; true when one did.
    bool ReAddress(uint8_t from, uint8_t to);
    // The Labels section, in list order.
    std::vector<TLabelLine> Lines() const;

private:
    // Positions in LabelList by drive address, so that a reply walks only its drive's labels
    // however many drives the desktop shows. Rebuilt after a change of the list.
    const std::vector<size_t>& labelsOf(uint8_t address);

    TCommLayer& FComm;
    const TValueScale& FScale;
    int FNextId = 1;
    std::array<std::vector<size_t>, 256> FByAddress;
    bool FIndexStale = true;
};
