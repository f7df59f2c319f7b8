#pragma once
// Writing a saved parameter set back to a drive: the rows of a parameter text file or
// spreadsheet, sent one request a step through the one-shot list, each row marked when its
// request is queued and again when the drive written to answers it, refuses it or stays
// silent; the run ends with a count of each. The window TDebugF shows the rows and forwards
// the user's actions here.

#include "devices/DevListClass.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDateTime;
class QTimer;
class TDevTypes;
class TDeviceClass;
class TMainCore;
class TResultSet;
class TUserPrompt;
class TXlsxSheet;
struct TParamTextLine;

// What the parameter database says of one parameter, for the values of a spreadsheet: the
// decimals of its dot position and its default as a register value (none for a default the
// drive determines itself).
struct TSheetParam {
    int Decimals = 0;
    std::optional<uint16_t> Default;
};
// By register, for one series.
using TSheetParams = std::map<uint16_t, TSheetParam>;

// One parameter row of a spreadsheet as the batch writer takes it.
struct TSheetRow {
    QStringList Row;  // the grid row
    int SheetRow = 0; // where it stands in the sheet
    QString Problem;  // why its value cannot be written; empty when it can
};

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
    // Marks of a run in the interface's language: the drive holds the value already (its
    // row is not written), the drive refused the request with exception code, no answer,
    // and a spreadsheet value that is no value of its parameter.
    QString SameMark() const;
    QString RefusedMark(uint8_t code) const;
    QString NoReplyMark() const;
    QString BadValueMark() const;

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
    // The drive written to and the file loaded, if any.
    QString Title() const;
    // The file whose rows are shown; empty before one was loaded.
    QString LoadedFile;

    // What a file is taken for by the suffix of its name: "txt" a text file, "xls..." a
    // spreadsheet (a folder named "site.txt.d" says nothing).
    enum class TFileKind { Text, Sheet, Unknown };
    static TFileKind FileKind(const QString& fileName);
    // A file by its kind; of no kind, "Illegal file!". A file that cannot be read is named
    // with why, and changes nothing: the rows of the file before stay.
    void LoadFile(const QString& fileName);
    void LoadTextFile(const QString& fileName);
    void LoadExcelFile(const QString& fileName);
    // The rows of a parameter sheet, values taken with the decimals of D7's series, and the
    // series its device line names; the reason for a sheet that holds none.
    TResult FillFromSheet(const TXlsxSheet& sheet);
    // The series the loaded file was saved from (the text file's ModeType, the series a
    // sheet names in its device line); empty when the file does not say.
    QString ModeType;

    // The row of one text line, and the rows of a sheet (from row 4 on; blank rows are
    // passed over), as they are loaded. A sheet value goes to its register with the decimals
    // its parameter has in params, whether the cell holds a number ("8") or a text ("8.0");
    // a register params does not know keeps the decimals its text shows.
    static QStringList TextRow(const TParamTextLine& line);
    static bool SheetRows(const TXlsxSheet& sheet, const TSheetParams& params, bool english,
                          std::vector<TSheetRow>& rows, QString& error);
    // The parameters of a series from the database (q is left holding them); false, with
    // q's LastError(), when they cannot be read.
    static bool LoadSheetParams(TResultSet& q, const QString& series, TSheetParams& params);
    // The register value of a value text with decimals ("8" and "8.0" are 80 with one); false,
    // with why, for a text that is no number, has more decimals or does not fit a register.
    static bool ValueToRaw(const QString& text, int decimals, bool english, uint16_t& raw,
                           QString& why);

    // The series a parameter sheet's device line names; empty when it names none. A sheet's
    // device line is the user's to fill: only a series the installation knows (types)
    // counts as the sheet's.
    static QString SheetModeType(const TXlsxSheet& sheet, const TDevTypes& types);
    // Whether a file of modeType belongs on a drive of the series (its name or its value);
    // true when either side is not known.
    static bool SameSeries(const QString& modeType, const QString& seriesName,
                           const QString& seriesValue);

    // "Execute": asks (also, naming both, when the file is of another series than the
    // drive), then sends row after row.
    void Execute();
    // The question before a run: the rows to send, of which file, to which drive.
    QString RunQuestion() const;
    // One step of the run (the timer's tick).
    void Timer1Timer();
    // The answer, the refusal or the timeout of one of the run's requests.
    void ReplyPro(TDeviceClass* Sender, const TReply& reply);
    void RefusedPro(uint32_t id, uint8_t code);
    void TimeoutPro(uint32_t id);
    bool Running() const { return FRunning; }
    bool TimerActive() const { return FTimerOn; }

    void DeleteRow(int a);
    // "Repeat": every row is sent by the next run, also those marked to be skipped.
    void ClearGridResult();
    // Double-click on the state column.
    void ToggleSkip(int row);
    // A row that a step would send: not sent yet, or failed in an earlier run.
    bool Sendable(int row) const;

    // What the last run did, row by row.
    struct TRunTally {
        int Written = 0;          // writes the drive answered
        int Read = 0;             // reads the drive answered
        int Refused = 0;          // requests the drive refused
        int NoReply = 0;          // requests with no (fitting) answer
        int Skipped = 0;          // rows not sent: marked, no value, or held by the drive already
        int Same = 0;             // of those, rows the drive held already
        std::map<int, int> Codes; // exception code: how many refusals
    };
    const TRunTally& Tally() const { return FTally; }
    // The last run in one line: written, refused (with the exceptions), unanswered, skipped.
    QString RunSummary() const;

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
        // A read of the register whose value the drive was last seen to hold: the row is
        // written only when the drive holds another value now.
        bool Check;
    };

    void clearRows(int dataRows);
    void step();
    void setTimer(bool on);
    void finish();
    void setState(int row, const QString& state);
    // Why a file could not be read, in the interface's language; readerWhy is the reader's.
    QString unreadableWhy(const QString& fileName, const QString& readerWhy) const;
    void readFailed(const QString& fileName, const QString& why);
    // The waiting request with the id; end() when none.
    std::deque<TWaiting>::iterator waitingFor(uint32_t id);
    // A waiting request ended (answered or not): the run goes on or ends.
    void settled();
    bool isRetry(const QString& state) const;
    // Queues the request of a row; false when the list has no room for it now.
    bool send(int row, bool check);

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
    // Rows whose check read found another value: written before the run goes on.
    std::deque<int> FWriteNext;
    TRunTally FTally;
};
