#pragma once
// A drive's real-time monitor panel on the main window's desktop: a silver title strip
// with the device's name and address and a close button, over the monitor frame. It is
// moved and sized by its title strip, and found by the main window through TName.

#include <QFrame>

class QLabel;
class QPushButton;
class TBorderDrag;
class TDeviceClass;
class TDisplayFr;
class TMainCore;
class TUserPrompt;

class TPanelEx : public QFrame {
    Q_OBJECT
public:
    static constexpr int TitleHeight = 35;
    // The panel is this much taller than its frame.
    static constexpr int ExtraHeight = 32;

    // Builds the i_Tag-th panel (1, 2, ...) for device D1 on Aparent, hidden.
    TPanelEx(QWidget* Aparent, int i_Tag, TDeviceClass* D1, TMainCore& core, TUserPrompt& prompt);

    QString TName; // the device address in decimal
    QString Text() const;
    void SetText(const QString& text);

    QFrame* Pan1;
    QLabel* La_Tital;
    QPushButton* But1;
    TDisplayFr* DisplayFr1;

    void ShowEx();
    void FlashData(uint16_t SendA);
    // The drive changed (DevChange bits): the title names it as it is now, the frame shows it.
    void DeviceChanged(uint32_t what);
    void But1Click();

    // Where the i_Tag-th panel of the given size goes in a parent of the given width: side
    // by side in the first row, the rest at the left of a second row.
    static QPoint PlaceOf(int i_Tag, const QSize& panel, int frameHeight, int parentWidth);

private:
    void showTitle();
};
