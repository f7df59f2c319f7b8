/*
 * Turns one TDriveReport into an HTML page and saves it as it is or as a PDF laid out from it.
 * ReportParams and ReportFaults prepare the report's lists from read-out rows and fault records;
 * DriveReportHtml then joins the identity, parameter, fault and journal sections, each built by a
 * function that returns a finished piece of HTML. WriteDriveReport builds the page before it
 * splits by format, so both formats have the same content. The small helpers at the top escape the
 * text they are given; a section that puts text into a template itself has to call esc first.
 */
#include "DriveReport.h"

#include "common/FileNameText.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "common/SaveFile.h"
#include "params/ParamDb.h"
#include "params/ParamText.h"
#include "paramtools/readout/ParamReadout.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <algorithm>

namespace {
using R = TParamReadout;

QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// Free text keeps its line breaks.
QString escLines(const QString& text) {
    // Escapes first and adds the tags after; the other way round the <br> would itself be escaped
    // and show up as text.
    return esc(text).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// Both values go into one arg call, which fills the places in a single pass, so a text that
// contains "%1" itself stays as it is. The tag is not escaped and must be a constant.
QString cell(const QString& text, const char* tag = "td") {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), esc(text));
}

QString headerRow(const QStringList& headers) {
    QString row = QStringLiteral("<tr>");
    for (const QString& h : headers) row += cell(h, "th");
    return row + QStringLiteral("</tr>\n");
}

// keepFirst: the first cell (a time) is not broken over lines.
QString dataRow(const QStringList& cells, const QString& style = {}, bool keepFirst = false) {
    // The style goes into the attribute unescaped, so it must come from constants in the code, not
    // from data.
    QString row =
        style.isEmpty() ? QStringLiteral("<tr>") : QStringLiteral("<tr style=\"%1\">").arg(style);
    for (qsizetype i = 0; i < cells.size(); ++i)
        row += i == 0 && keepFirst
                   ? QStringLiteral("<td style=\"white-space:nowrap\">%1</td>").arg(esc(cells[i]))
                   : cell(cells[i]);
    return row + QStringLiteral("</tr>\n");
}

const QString TableStart =
    QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n");

// The division is done in double, so the fraction is kept: word 5000 with divisor 100 and 2
// decimals gives "50.00".
QString scaled(uint16_t word, double divisor, int decimals) {
    return QString::number(word / divisor, 'f', decimals);
}

// The texts of the defaults that are words, in either language.
bool IsWordDefault(const QString& defaultText) {
    // Read-out rows hold the default as text, not as its special word, so the texts are compared,
    // in both languages because the caller does not say which one the rows are in. The match is
    // exact: spaces around the text must be trimmed before.
    for (const uint16_t special :
         {DefaultModelDependent, DefaultStudyParam, DefaultFactoryCorrected})
        for (const bool english : {false, true})
            if (defaultText == DefaultText(special, 0, english)) return true;
    return false;
}

// Takes milliseconds since the epoch and gives the computer's local time.
QString timeText(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString identitySection(const TDriveReport& r, const TLangText& text) {
    // The name and the key appear together, as in "name (KM410)", only when they differ; otherwise
    // the key stands alone.
    const QString series = r.SeriesName.isEmpty() || r.SeriesName == r.Series
                               ? r.Series
                               : QStringLiteral("%1 (%2)").arg(r.SeriesName, r.Series);
    // Left blank on paper for a signature when the dialog was left empty.
    const QString blank = QStringLiteral("____________________");
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">\n");
    // The label is escaped here, but valueHtml is inserted as it comes, because notes bring their
    // own <br>; each caller escapes its value.
    const auto line = [&](const QString& label, const QString& valueHtml) {
        html +=
            QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>\n").arg(esc(label), valueHtml);
    };
    line(text("设备", "Drive"), esc(DriveNameText(r.DriveName, r.Address, r.English)));
    line(text("系列", "Series"), esc(series));
    line(text("读取时间", "Read at"),
         esc(r.ReadAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    line(text("调试工程师", "Engineer"), r.Engineer.trimmed().isEmpty() ? blank : esc(r.Engineer));
    line(text("备注", "Notes"), r.Notes.trimmed().isEmpty() ? QString() : escLines(r.Notes));
    return html + QStringLiteral("</table>\n");
}

// Called once for each value of wordDefaults, so the two tables together hold each parameter of
// the report once, in the order of r.Params.
QString paramTable(const TDriveReport& r, const TLangText& text, bool wordDefaults) {
    QString html = TableStart + headerRow({text("功能码", "Code"), text("名称", "Name"),
                                           text("当前值", "Value"), text("单位", "Unit"),
                                           text("出厂值", "Default"), text("寄存器", "Register")});
    for (const TReportParam& p : r.Params)
        if (p.WordDefault == wordDefaults)
            html += dataRow({p.Code, p.Name, p.Value, p.Unit, p.Default, WordToHex(p.Register)});
    return html + QStringLiteral("</table>\n");
}

QString paramSection(const TDriveReport& r, const TLangText& text) {
    // With five parameters of which two have a word for a default, this is 3 and words below is 2;
    // the two headings show these numbers.
    const int differing = DifferingParamCount(r);
    QString html = QStringLiteral("<h2>%1</h2>\n")
                       .arg(esc(text("与出厂值不同的参数（%1 项）",
                                     "Parameters that differ from their default (%1)")
                                    .arg(differing)));
    // With nothing to list, a sentence takes the place of a table that would have headers alone.
    if (differing == 0)
        html += QStringLiteral("<p>%1</p>\n")
                    .arg(esc(text("所有可比较的参数均为出厂值。",
                                  "Every parameter that can be compared is at its default.")));
    else
        html += paramTable(r, text, false);
    const qsizetype words = WordDefaultCodes(r).size();
    if (words == 0) return html;
    // Listed apart: a word is no number the value could be compared with.
    html +=
        QStringLiteral("<h2>%1</h2>\n")
            .arg(esc(text("出厂值为文字的参数（%1 项）", "Parameters whose default is a word (%1)")
                         .arg(words)));
    html +=
        QStringLiteral("<p><i>%1</i></p>\n")
            .arg(esc(text("出厂值为文字（机型确定、学习参数等）的参数没有可比较的数值，总是列出。",
                          "A parameter whose default is a word (model dependent, learnt "
                          "by tuning) has no number to compare with and is always "
                          "listed.")));
    return html + paramTable(r, text, true);
}

QString faultSection(const TDriveReport& r, const TLangText& text) {
    QString html = QStringLiteral("<h2>%1</h2>\n").arg(esc(text("故障记录", "Fault log")));
    // Tested before the empty list: a log that could not be read may have no entries either, and
    // would otherwise be reported as an empty one.
    if (!r.FaultProblem.isEmpty())
        return html + QStringLiteral("<p>%1</p>\n").arg(esc(r.FaultProblem));
    if (r.Faults.empty())
        return html +
               QStringLiteral("<p>%1</p>\n")
                   .arg(esc(text("变频器没有故障记录。", "The drive's fault log is empty.")));
    html += TableStart +
            headerRow({text("序号", "No."), text("故障", "Fault"),
                       text("运行频率 Hz", "Frequency Hz"), text("电流 A", "Current A"),
                       text("母线电压 V", "Bus voltage V"), text("运行状态", "State"),
                       text("上电时间", "Power-on time"), text("运行时间", "Running time")});
    // Counts the rows of this table from 1. ReportFaults has already dropped entries with code 0,
    // so the number need not be the entry's place in the drive's log.
    int n = 0;
    for (const TReportFault& f : r.Faults) {
        // Gives "code 7" followed by the name; with no name, trimmed() removes the space left at
        // the end.
        const QString fault =
            QStringLiteral("%1 %2").arg(text("故障码 %1", "code %1").arg(f.Code), f.Name).trimmed();
        const auto& w = f.Data;
        // The cells must keep the order of the headers above. The first word is in hundredths, so
        // 5000 prints as 50.00; words 1, 2 and 7 are in tenths, so 5400 prints as 540.0; words 5
        // and 6 print unscaled. Words 3 and 4 are not printed.
        html += dataRow({QString::number(++n), fault, scaled(w[0], 100.0, 2), scaled(w[1], 10.0, 1),
                         scaled(w[2], 10.0, 1), QString::number(w[5]), QString::number(w[6]),
                         scaled(w[7], 10.0, 1)});
    }
    return html + QStringLiteral("</table>\n");
}

QString journalSection(const TDriveReport& r, const TLangText& text) {
    QString html =
        QStringLiteral("<h2>%1</h2>\n")
            .arg(esc(text("调试记录（%1 条）", "Commissioning log (%1)").arg(r.Journal.size())));
    // As with the faults, the problem is told first, or a journal that could not be read would
    // pass for one without writes.
    if (!r.JournalProblem.isEmpty())
        return html + QStringLiteral("<p>%1</p>\n").arg(esc(r.JournalProblem));
    if (r.Journal.empty())
        return html + QStringLiteral("<p>%1</p>\n")
                          .arg(esc(text("调试记录中没有此设备的写入。",
                                        "The commissioning log holds no write to this drive.")));
    html += TableStart +
            headerRow({text("时间", "Time"), text("功能码", "Code"), text("名称", "Name"),
                       text("修改前", "Before"), text("修改后", "After"), text("单位", "Unit"),
                       text("结果", "Result"), text("来源", "Source")});
    for (const TJournalEntry& e : r.Journal) {
        QString result = JournalResultText(e.Result, r.English);
        if (const QString detail = JournalResultDetail(e, r.English); !detail.isEmpty())
            result += text("（%1）", " (%1)").arg(detail);
        // A register the database names no parameter for is named by its number.
        const QString code = e.Code.isEmpty() ? WordToHex(e.Register) : e.Code;
        // Colours the whole row: red for a refused write, grey for one that got no answer. For
        // other results the style stays empty and dataRow writes a plain row.
        const QString style = e.Result == TJournalResult::Refused ? QStringLiteral("color:#b00000")
                              : e.Result == TJournalResult::Unanswered
                                  ? QStringLiteral("color:#707070")
                                  : QString();
        html += dataRow({timeText(e.T), code, e.Name, e.Before, e.After, e.Unit, result, e.Source},
                        style, true);
    }
    return html + QStringLiteral("</table>\n");
}

// The page as a PDF, through Qt's own writer; it lays out text, so it needs a GUI
// application (on the offscreen platform for a command).
TResult PdfOf(const TDriveReport& r, const QString& html, QByteArray& pdf) {
    // The cast also gives null when there is no application object at all, so that case fails here
    // too, before any fonts or layout are needed.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return TResult::Failure(QStringLiteral("a PDF can only be written by a GUI application"));
    // The PDF is collected in the caller's byte array, so nothing reaches the disk until it is
    // complete. The buffer is declared before the writer that points to it and so outlives it.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Page size and margins must be set before print: the document gets no page size of its own,
    // so it is broken into pages by the writer's.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle(LangText(r.English, "调试报告", "Commissioning report") + QStringLiteral(" ") +
                    DriveNameText(r.DriveName, r.Address, r.English));
    writer.setCreator(QStringLiteral("DriveDesk"));
    QTextDocument doc;
    QFont font = doc.defaultFont();
    font.setPointSizeF(9);
    doc.setDefaultFont(font);
    doc.setHtml(html);
    doc.print(&writer);
    return TResult::Success();
}
} // namespace

std::vector<TReportParam> ReportParams(const std::vector<QStringList>& readoutRows) {
    std::vector<TReportParam> params;
    // Starts at 1 because row 0 holds the headers; with no rows or the headers alone the result is
    // empty.
    for (size_t i = 1; i < readoutRows.size(); ++i) {
        const QStringList& row = readoutRows[i];
        // A row with too few columns is skipped, which keeps the column indexes below in range.
        if (row.size() < R::ColumnCount) continue;
        TReportParam p;
        // A negative result becomes register 0; cast directly, -1 would turn into 65535.
        p.Register = static_cast<uint16_t>(std::max(0, HexTextToWord(row[R::ColAddress])));
        p.Code = row[R::ColCode];
        p.Name = row[R::ColName];
        p.Value = row[R::ColValue].trimmed();
        p.Default = row[R::ColDefault].trimmed();
        p.Unit = row[R::ColUnit];
        // Uses the trimmed text, as IsWordDefault matches whole texts exactly.
        p.WordDefault = IsWordDefault(p.Default);
        params.push_back(std::move(p));
    }
    return params;
}

// Compares no values itself: it relies on Params holding just the parameters the read-out listed,
// and counts those without a word for a default.
int DifferingParamCount(const TDriveReport& report) {
    return static_cast<int>(std::count_if(report.Params.begin(), report.Params.end(),
                                          [](const TReportParam& p) { return !p.WordDefault; }));
}

QStringList WordDefaultCodes(const TDriveReport& report) {
    QStringList codes;
    // A parameter without a code is given by its register in hex, so the list has one entry for
    // each such parameter and its size can serve as their count.
    for (const TReportParam& p : report.Params)
        if (p.WordDefault) codes << (p.Code.isEmpty() ? WordToHex(p.Register) : p.Code);
    return codes;
}

QString ReportParamSummary(const TDriveReport& report, bool english) {
    const TLangText text(english);
    QString summary = text("%1 个参数与出厂值不同", "%1 parameter(s) differ from their default")
                          .arg(DifferingParamCount(report));
    const QStringList words = WordDefaultCodes(report);
    // The second part is added only when there are such parameters. Each arg call fills the lowest
    // place left, so the count goes to %1 and the joined codes, put in last, to %2.
    if (!words.isEmpty())
        summary += text("；%1 个参数的出厂值为文字（%2）",
                        "; %1 parameter(s) have a word for a default (%2)")
                       .arg(words.size())
                       .arg(words.join(text("、", ", ")));
    return summary;
}

std::vector<TReportFault> ReportFaults(const std::vector<std::array<uint16_t, 9>>& records,
                                       TParamDb& db, const QString& series, bool english) {
    std::vector<TReportFault> faults;
    for (const auto& record : records) {
        TReportFault f;
        // Only the low byte of the ninth word is the code: 0x0105 gives 5, while 0x0100 gives 0
        // and is skipped as no fault.
        f.Code = static_cast<uint8_t>(record[8]);
        if (f.Code == 0) continue;
        std::copy(record.begin(), record.begin() + 8, f.Data.begin());
        const QString name = db.GetFaultStr(f.Code, series, english);
        // A text starting with "not Find ", or one that just repeats the code, is no name. Name
        // then stays empty, and the report prints "code 7" rather than "code 7 7".
        if (!name.startsWith(QStringLiteral("not Find ")) && name != QString::number(f.Code))
            f.Name = name;
        faults.push_back(std::move(f));
    }
    return faults;
}

// Returns a complete page with its style inside, so the saved file needs no other file beside it.
// The same string is written as HTML or handed to PdfOf.
QString DriveReportHtml(const TDriveReport& r) {
    const TLangText text(r.English);
    const QString title = text("调试报告", "Commissioning report") + QStringLiteral(" – ") +
                          DriveNameText(r.DriveName, r.Address, r.English);
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta "
                                  "charset=\"utf-8\">\n<title>%2</title>\n")
                       .arg(r.English ? QStringLiteral("en") : QStringLiteral("zh"), esc(title));
    html += QStringLiteral(
        "<style>body{font-family:sans-serif;font-size:10pt} "
        "table{border-collapse:collapse} th{background-color:#e0e0e0;"
        "text-align:left;white-space:nowrap} h2{font-size:12pt;margin-top:14pt}</style>\n"
        "</head><body>\n");
    html += QStringLiteral("<h1>%1</h1>\n").arg(esc(title));
    html += identitySection(r, text);
    html += paramSection(r, text);
    html += faultSection(r, text);
    html += journalSection(r, text);
    // Only the two labels are escaped; the &nbsp; belongs to the template and has to stay markup.
    html += QStringLiteral("<p style=\"margin-top:24pt\">%1 ____________________ &nbsp;&nbsp; %2 "
                           "____________________</p>\n")
                .arg(esc(text("调试工程师签字：", "Engineer's signature:")),
                     esc(text("日期：", "Date:")));
    return html + QStringLiteral("</body></html>\n");
}

bool IsReportFileName(const QString& fileName) {
    // The suffix is what follows the last dot, in lower case: "Report.PDF" is accepted,
    // "report.html.txt" is not.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("pdf") || suffix == QLatin1String("html") ||
           suffix == QLatin1String("htm");
}

TResult WriteDriveReport(const TDriveReport& report, const QString& fileName) {
    // Checked before anything else, so a name that is refused creates no folder.
    if (!IsReportFileName(fileName))
        return TResult::Failure(fileName + QStringLiteral(": name a .pdf or .html file"));
    // After the check above, a suffix other than pdf can only be html or htm.
    const bool html = QFileInfo(fileName).suffix().toLower() != QLatin1String("pdf");
    // The proposed folder, Data/, may not exist yet in a fresh installation.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QString page = DriveReportHtml(report);
    if (html) return SaveWholeFile(fileName, page.toUtf8());
    QByteArray pdf;
    // A PDF that cannot be made returns here, before SaveWholeFile is reached, so a file already
    // there under that name is not touched.
    if (const TResult made = PdfOf(report, page, pdf); !made) return made;
    return SaveWholeFile(fileName, pdf);
}

// appDir is joined without a separator, so it must end in one. The time is written without colons,
// which Windows does not allow in file names, and goes down to the second, so reports proposed at
// different seconds get different names.
QString ProposedReportName(const QString& appDir, const QString& driveName, int address,
                           const QDateTime& when) {
    return appDir + QStringLiteral("Data/report-") + DeviceFilePart(driveName, address) +
           QLatin1Char('-') + when.toString(QStringLiteral("yyyyMMdd-hhmmss")) +
           QStringLiteral(".pdf");
}
