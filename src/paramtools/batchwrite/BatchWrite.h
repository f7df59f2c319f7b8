#pragma once
// Writing a saved parameter set back to a drive: the rows of a parameter text file or
// spreadsheet, sent one request a step through the one-shot list, each row marked when its
// request is queued and again when the drive written to answers it. The window TDebugF shows
// the rows and forwards the user's actions here.

#include "devices/DevListClass.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TDeviceClass;
class TMainCore;
class TUserPrompt;
class TXlsxSheet;
struct TParamTextLine;

class TBatchWrite {
public:
    enum TColumn {
        ColAddress,
        ColName,
        ColCommand,
        ColValue,
        ColMax,
        ColMin,
        ColState,
        ColumnCount
    };
    static constexpr int DesignRows = 11;
    static constexpr int FirstSheetRow = 4;
    // Own requests waiting in the one-shot list at a time, so that other windows' requests
    // (a stop command) still find room.
    static constexpr int MaxWaiting = 2;
    // Row states.
    static const QString Skip;   // "×": not sent
    static const QString Queued; // "O": the request waits in the one-shot list or on the wire
    static const QString Done;   // "OK": the drive answered the write

    // realTimer false: nothing runs by itself, the caller calls Timer1Timer (tests).
    TBatchWrite(TMainCore& core, TUserPrompt& prompt, bool realTimer = true);
    ~TBatchWrite();
    TBatchWrite(const TBatchWrite&) = delete;
    TBatchWrite& operator=(const TBatchWrite&) = delete;

    TDeviceClass* D7 = nullptr;
    // Row 0 holds the headers.
    std::vector<QStringList> Rows;
    int SelectedRow = 1;
    // The interval field's text, and the step interval it gave the last run.
    QString IntervalText = QStringLiteral("400");
    int IntervalMs = 1000;
    // The row the run reached.
    int RowCursor = 0;

    QStringList Headers() const;
    // Each opening: the current device, and every row to be sent again.
    void FormShow();
    QString Title() const;
    QString FileTitle(const QString& fileName) const;

    // What a file is taken for by its name: ".txt" a text file, else ".xls" a spreadsheet.
    enum class TFileKind { Text, Sheet, Unknown };
    static TFileKind FileKind(const QString& fileName);
    // A file by its kind; of no kind, "Illegal file!".
    void LoadFile(const QString& fileName);
    void LoadTextFile(const QString& fileName);
    void LoadExcelFile(const QString& fileName);
    // The rows of a parameter sheet; false, with the reason, for a sheet that holds none.
    bool FillFromSheet(const TXlsxSheet& sheet, QString& error);
    // The row of one text line, and the rows of a sheet (from row 4 on, up to the first row
    // without a name), as they are loaded.
    static QStringList TextRow(const TParamTextLine& line);
    static bool SheetRows(const TXlsxSheet& sheet, bool english, std::vector<QStringList>& rows,
                          QString& error);

    // "Execute": asks, then sends row after row.
    void Execute();
    // One step of the run (the timer's tick).
    void Timer1Timer();
    // The answer, the refusal or the timeout of one of the run's requests.
    void ReplyPro(TDeviceClass* Sender, uint16_t SendAdd, uint32_t id);
    void RefusedPro(uint32_t id, uint8_t code);
    void TimeoutPro(uint32_t id);
    bool Running() const { return FRunning; }
    bool TimerActive() const { return FTimerOn; }

    void DeleteRow(int a);
    // "Repeat": every row is sent by the next run, also those marked to be skipped.
    void ClearGridResult();
    // Double-click on the state column.
    void ToggleSkip(int row);
    // A row that a step would send.
    bool Sendable(int row) const;

    std::function<void()> OnRowsChanged;
    std::function<void(int row)> OnRowChanged;
    std::function<void(int row)> OnSelectRow;
    // The run has ended: every request answered or timed out.
    std::function<void()> OnRunEnd;
    // The drive written to was deleted: the run has ended and the window closes.
    std::function<void()> OnDeviceGone;
    // The drive written to changed its name, address or series: the title names it anew.
    std::function<void()> OnDeviceChanged;

private:
    struct TWaiting {
        int Row;
        uint8_t Address;
        uint8_t Function;
        uint16_t Register;
        uint16_t Value;
        uint32_t Id; // the request's id
    };

    void clearRows(int dataRows);
    void step();
    void setTimer(bool on);
    void finish();
    void setState(int row, const QString& state);
    void readFailed(const QString& kind, const QString& error);
    // The waiting request with the id; end() when none.
    std::deque<TWaiting>::iterator waitingFor(uint32_t id);
    // A waiting request ended (answered or not): the run goes on or ends.
    void settled();

    TMainCore& FCore;
    TUserPrompt& FPrompt;
    std::unique_ptr<QTimer> FTimer;
    bool FTimerOn = false;
    bool FAllSent = false;
    bool FRunning = false;
    TReplyOwner FOwner;
    TDeviceRemovalWatch FRemovalWatch;
    TSubscription FChangeWatch;
    std::deque<TWaiting> FWaiting;
};
