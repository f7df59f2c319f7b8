#pragma once
// The trend window: the drives of a recording with their values to tick on the left, the
// chart of the ticked curves over time on the right, with the recording's events marked and a
// cursor whose values are read out beside the tree. Dragging the chart moves it in time, the
// wheel zooms it; the curves are fetched again for every stretch shown, at the chart's width.
// It shows what TTrendViewer holds and forwards the user's actions to it.

#include "TrendViewer.h"
#include "devices/DevListClass.h"

#include <QWidget>

class QCheckBox;
class QCPAbstractItem;
class QCPItemStraightLine;
class QCustomPlot;
class QLabel;
class QMouseEvent;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWheelEvent;
class TMainCore;
class TUserPrompt;

class TTrendF : public QWidget {
    Q_OBJECT
public:
    // How often a followed recording is read again.
    static constexpr int FollowMs = 2000;

    TTrendF(QWidget* parent, TMainCore& core, TUserPrompt& prompt);
    ~TTrendF() override;

    TTrendViewer Viewer;
    // Where the open dialog starts when no recording is open: the recorder's folder (Data/Trend
    // of the installation unless the opener says otherwise).
    QString RecordFolder;

    QPushButton* But_Open;
    QPushButton* But_All;
    QPushButton* But_ExportCsv;
    QCheckBox* ChB_Follow;
    QTreeWidget* Tree_Curves;
    QLabel* La_Cursor;
    QCustomPlot* Plot_Trend;
    QLabel* La_Status;
    QTimer* FollowTimer;
    // A drive changed, added or deleted: the recording is read again once the recorder has
    // written under the drive's new name, so the list follows as every window does.
    QTimer* ChangeTimer;
    static constexpr int ChangeReadMs = 1500;

    // Opens a recording folder or file; a failure is told the user and what was open stays.
    bool OpenPath(const QString& path);
    void OpenClick();
    void AllClick();
    void ExportCsvClick();
    // Draws the chart again from the logic: the range, the curves, the events, the cursor.
    void Refresh();
    // Reads the recording again (the follow timer).
    void ReloadTick();
    // Brings the first shown curve's line of the tree into view.
    void ScrollToShown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildBar();
    void buildChart();
    void wire();
    void showTitle();
    void showStatus(const QString& extra = {});
    void fillTree();
    void treeItemChanged(QTreeWidgetItem* item);
    void markColours();
    void axisRangeChanged();
    void chartPress(QMouseEvent* event);
    void chartRelease(QMouseEvent* event);
    void chartWheel(QWheelEvent* event);
    void applyRange();
    void drawCurves();
    void drawEvents();
    void showCursor();
    void syncFollow();

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    QTimer* FRefetch;
    QCPItemStraightLine* FCursorLine = nullptr;
    std::vector<QCPAbstractItem*> FEventItems;
    // What the tree lists, so that a reload rebuilds it only when the recording gained drives
    // or values.
    std::vector<std::pair<QString, size_t>> FListed;
    QString FStatusExtra; // what the status line says besides what could not be read
    bool FFillingTree = false;
    bool FApplyingRange = false;
    QPoint FPressAt;
    TSubscription FChangeWatch;
    TDeviceRemovalWatch FRemovalWatch;
};
