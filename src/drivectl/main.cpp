// drivectl: the drives of a bus from a terminal, for scripted commissioning. It uses the
// program's own link, device list, parameter database and installation files.

#include "BusSession.h"
#include "CtlCommands.h"
#include "CtlInstallation.h"
#include "CtlParams.h"
#ifdef DRIVECTL_REPORT
#include "CtlReport.h"
#endif
#include "CtlTrend.h"
#include "app/AppDir.h"
#include "devices/DevListClass.h"
#include "journal/JournalRecorder.h"
#include "params/ParamDb.h"
#include "trend/TrendRecorder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#ifdef DRIVECTL_REPORT
#include <QGuiApplication>
#endif
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {
// Scripts depend on the exit statuses promised at the end of this text: Fail supplies the 2, and
// the Run functions' results are returned from main unchanged. The options of a single command are
// listed by its parser's own help, not here.
const char* const Usage =
    "Usage: drivectl COMMAND [options] [arguments]\n"
    "\n"
    "Commands:\n"
    "  scan                    find the drives on the bus: baud, address, family, state\n"
    "  read ADDR REG [COUNT]   read COUNT registers (default 1) from REG\n"
    "  write ADDR REG VALUE    write one register\n"
    "  monitor ADDR...         CSV lines of the drives' monitor values until interrupted,\n"
    "                          polled at the installation's pace (Device/TimeMs)\n"
    "  backup ADDR -o FILE     save every changeable parameter of the drive to FILE\n"
    "                          (.txt parameter text file or .xlsx, as the read-out saves)\n"
    "  restore ADDR FILE       write FILE's parameters to the drive and read them back\n"
    "                          (a file of another series only with --force)\n"
    "  diff ADDR FILE          the drive's parameters that differ from FILE: name, code,\n"
    "                          unit, file value, drive value (exit 1 when any differ)\n"
    "  report ADDR -o FILE     the drive's commissioning report (.pdf or .html): its\n"
    "                          parameters that differ from their default, its fault log and\n"
    "                          the commissioning log's writes to it (--engineer, --notes)\n"
    "  record [ADDR...]        poll the drives (default: every enabled drive of the device\n"
    "                          list) and record them as the program does, until\n"
    "                          interrupted or --seconds have passed (exit 1 when a write\n"
    "                          failed; it is tried again every 30 s)\n"
    "  trend [FILE]            a recording (folder or file; default: the installation's) as\n"
    "                          CSV: --drive ADDR|NAME [--value NAME]... [--from TIME]\n"
    "                          [--to TIME] [--raw]; --events for its events; without\n"
    "                          --drive, the drives and values it holds\n"
    "\n"
    "Numbers are decimal, or hex with 0x. drivectl COMMAND --help for the options of a\n"
    "command. Exit status: 0 done, 1 the bus or the drive said no, 2 a usage or file error.\n";

// Options shared by the commands that use the bus; trend takes only AppDir from here. They are
// kept as objects because the same option is first added to a parser and later used to ask it for
// the value.
struct TCommon {
    QCommandLineOption AppDir{QStringLiteral("appdir"),
                              QStringLiteral("Installation folder (settings, device list, "
                                             "series, database); default: as drivedesk."),
                              QStringLiteral("DIR")};
    QCommandLineOption Port{QStringLiteral("port"),
                            QStringLiteral("Serial port, mbtcp://HOST[:PORT] for a Modbus TCP "
                                           "gateway, or tcp://HOST:PORT for a serial device "
                                           "server; default: the installation's."),
                            QStringLiteral("PORT")};
    QCommandLineOption Baud{QStringLiteral("baud"),
                            QStringLiteral("Baud rate; default: the installation's."),
                            QStringLiteral("N")};
    QCommandLineOption Timeout{QStringLiteral("timeout"),
                               QStringLiteral("Reply timeout in milliseconds."),
                               QStringLiteral("MS")};
    QCommandLineOption Type{QStringLiteral("type"),
                            QStringLiteral("Series of a drive the device list does not name."),
                            QStringLiteral("SERIES")};
};

// A negative number on the command line is a value, not options ("-255" would read as
// -2 -5 -5): it is marked before parsing and unmarked where it is used.
const QString NegativeMark = QStringLiteral("\x01");

QStringList MarkNegatives(QStringList args) {
    // Matches a whole argument that is a minus sign and a decimal or 0x number, such as "-255" or
    // "-0x10". "-o" and "-5a" do not match and stay options.
    static const QRegularExpression negative(QStringLiteral("^-(0[xX][0-9a-fA-F]+|[0-9]+)$"));
    // Starts at 1 because the first entry is the program's name.
    for (qsizetype i = 1; i < args.size(); ++i)
        if (negative.match(args[i]).hasMatch()) args[i].prepend(NegativeMark);
    return args;
}

// Text without the mark comes back unchanged, so it does no harm to unmark twice, as happens with
// positional arguments: main unmarks them after parsing and Number does it again.
QString Unmarked(QString text) {
    if (text.startsWith(NegativeMark)) text.remove(0, NegativeMark.size());
    return text;
}

// Answers 2, the status for usage and file errors, so that main can write "return Fail(...)".
int Fail(QTextStream& err, const QString& why) {
    err << QStringLiteral("drivectl: ") << why << Qt::endl;
    return 2;
}

// Says the error itself, naming the argument and its range, so a caller only has to return 2. The
// text is unmarked before it is parsed and quoted: "--baud -5" is reported as "--baud -5: not a
// number from 50 to 4000000", without the marking character.
bool Number(const QString& marked, int min, int max, int& v, QTextStream& err, const char* what) {
    const QString text = Unmarked(marked);
    if (ParseNumber(text, min, max, v)) return true;
    Fail(err, QStringLiteral("%1 %2: not a number from %3 to %4")
                  .arg(QLatin1String(what), text)
                  .arg(min)
                  .arg(max));
    return false;
}

// SIGINT and SIGTERM end a running monitor between two replies.
void StopOnSignals(TBusSession& session, QObject* owner) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Blocking comes before signalfd because a signal that is not blocked would still take its
    // default action and end the process at once, instead of waiting to be read from the
    // descriptor.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Non-blocking, because the handler below reads until nothing is left; a blocking descriptor
    // would hang there after the last signal.
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) return;
    // The notifier belongs to owner, which deletes it. It reports only while an event loop runs,
    // so a signal takes effect when control is back in the loop, not in the middle of a call.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [&session, fd] {
        signalfd_siginfo info;
        // Takes every pending record, since the notifier would fire again for what is left unread.
        // Which signal came makes no difference: both end in the same Stop().
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        // The session is held by reference and must therefore exist as long as events are handled.
        // In main it does, because the command runs its polling before the session goes out of
        // scope.
        session.Stop();
    });
}
} // namespace

int main(int argc, char* argv[]) {
    // Read from argv directly because the answer decides which application class is constructed,
    // and the parsed argument list exists only after that.
    const bool report = argc > 1 && qstrcmp(argv[1], "report") == 0;
#ifdef DRIVECTL_REPORT
    // A report's PDF is laid out with Qt's fonts, which only a GUI application has; it needs
    // no display.
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable is set above because QGuiApplication chooses its platform while it is
    // constructed. A value already in the environment is kept. Other commands get the plain core
    // application even in this build.
    const std::unique_ptr<QCoreApplication> application =
        report ? std::make_unique<QGuiApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
#else
    // Has to exist before the code below asks for applicationDirPath(), which needs an application
    // object.
    const std::unique_ptr<QCoreApplication> application =
        std::make_unique<QCoreApplication>(argc, argv);
#endif
    QCoreApplication& app = *application;
    QTextStream out(stdout);
    QTextStream err(stderr);
#ifndef DRIVECTL_REPORT
    if (report) {
        // The report is drivectl-report's, beside this program, with the same arguments.
        const QByteArray program =
            QFile::encodeName(QCoreApplication::applicationDirPath() + "/drivectl-report");
        // argv is handed on as it came, with only the program's name replaced, so "report" is
        // still argv[1] over there. The pointer refers to program's buffer, which lives until
        // execv has replaced the process.
        argv[0] = const_cast<char*>(program.constData());
        ::execv(program.constData(), argv);
        // execv comes back only when it failed, so arriving here is the error case and no check of
        // its result is needed.
        return Fail(err, QStringLiteral("cannot run %1 for the report: %2")
                             .arg(QFile::decodeName(program),
                                  QString::fromLocal8Bit(std::strerror(errno))));
    }
#endif
    QStringList args = app.arguments();
    // Both cases print the usage on stdout, but a call without a command counts as a usage error
    // (2) while a request for help succeeds (0).
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")) {
        out << Usage;
        return args.size() < 2 ? 2 : 0;
    }
    // The command is taken out and the program's name left at index 0, which the parser skips:
    // "drivectl read 5 0x10" becomes "drivectl 5 0x10", and the positional arguments are then just
    // 5 and 0x10.
    const QString command = args.takeAt(1);
    // A new command needs its own branch below as well as its name here: whatever is in this list
    // and not handled earlier runs into the monitor code at the end of main.
    const QStringList known{"scan",    "read", "write",  "monitor", "backup",
                            "restore", "diff", "record", "trend",   "report"};
    if (!known.contains(command))
        return Fail(err, QStringLiteral("unknown command %1; drivectl --help").arg(command));

    TCommon common;
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("drivectl %1").arg(command));
    p.addHelpOption();
    p.addOptions({common.AppDir, common.Port, common.Baud, common.Timeout, common.Type});
    // These bound scan's addresses. The trend command has options of the same names that take
    // times, which works because they are added to a different parser.
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("First address (1)."),
                                  QStringLiteral("ADDR"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Last address (247)."),
                                QStringLiteral("ADDR"));
    const QCommandLineOption bauds(QStringLiteral("bauds"),
                                   QStringLiteral("Baud rates to try, comma-separated."),
                                   QStringLiteral("LIST"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    report ? QStringLiteral("The file to write: .pdf or .html.")
                                           : QStringLiteral("The file to write: .txt or .xlsx."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("List what would be written; write nothing."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Write a file saved from another series."));
    const QCommandLineOption engineer(QStringLiteral("engineer"),
                                      QStringLiteral("The engineer's name in the report."),
                                      QStringLiteral("NAME"));
    const QCommandLineOption notes(QStringLiteral("notes"), QStringLiteral("Notes for the report."),
                                   QStringLiteral("TEXT"));
    const bool paramCommand = command == QLatin1String("backup") ||
                              command == QLatin1String("restore") ||
                              command == QLatin1String("diff");
    // Each command adds only its own options, so the parser itself refuses one that belongs
    // elsewhere, for example --force with backup. An option must be added here before a later
    // branch may ask for its value.
    if (command == QLatin1String("scan")) {
        p.addOptions({from, to, bauds});
    } else if (command == QLatin1String("backup") || report) {
        p.addOption(output);
        if (report) p.addOptions({engineer, notes});
        p.addPositionalArgument(QStringLiteral("ADDR"), QStringLiteral("Drive address."));
    } else if (paramCommand) {
        if (command == QLatin1String("restore")) p.addOptions({dryRun, force});
        p.addPositionalArgument(QStringLiteral("ADDR"), QStringLiteral("Drive address."));
        p.addPositionalArgument(QStringLiteral("FILE"),
                                QStringLiteral("Parameter file: .txt or .xlsx, as the read-out "
                                               "or drivectl backup saves it."));
    } else if (command == QLatin1String("read")) {
        p.addPositionalArgument(QStringLiteral("ADDR"), QStringLiteral("Drive address."));
        p.addPositionalArgument(QStringLiteral("REG"), QStringLiteral("First register."));
        p.addPositionalArgument(QStringLiteral("COUNT"), QStringLiteral("Registers (1..124)."),
                                QStringLiteral("[COUNT]"));
    } else if (command == QLatin1String("write")) {
        p.addPositionalArgument(QStringLiteral("ADDR"), QStringLiteral("Drive address."));
        p.addPositionalArgument(QStringLiteral("REG"), QStringLiteral("Register."));
        p.addPositionalArgument(QStringLiteral("VALUE"),
                                QStringLiteral("Value, 0..65535 or -32768..-1."));
    } else {
        // monitor and record come here, and so does trend, although trend leaves main before p
        // parses anything. The address count is not enforced by the parser: monitor checks for an
        // empty list itself, record accepts one.
        p.addPositionalArgument(QStringLiteral("ADDR"), QStringLiteral("Drive addresses."),
                                QStringLiteral("ADDR..."));
    }
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Record for N seconds, then stop."),
                                     QStringLiteral("N"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Recording folder; default: the "
                                                   "installation's (Trend/Folder or Data/Trend)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption trendDrive(QStringLiteral("drive"),
                                        QStringLiteral("The drive: address or name."),
                                        QStringLiteral("DRIVE"));
    const QCommandLineOption trendValue(QStringLiteral("value"),
                                        QStringLiteral("A value by its name (repeatable)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption trendFrom(QStringLiteral("from"),
                                       QStringLiteral("From: yyyy-MM-dd hh:mm:ss (local), or "
                                                      "ISO 8601 with its offset."),
                                       QStringLiteral("TIME"));
    const QCommandLineOption trendTo(QStringLiteral("to"), QStringLiteral("To: as --from."),
                                     QStringLiteral("TIME"));
    const QCommandLineOption trendEvents(
        QStringLiteral("events"),
        QStringLiteral("The events instead of the values, as CSV: time, drive, event, code, "
                       "text."));
    const QCommandLineOption trendRaw(QStringLiteral("raw"),
                                      QStringLiteral("The register words beside the values."));
    if (command == QLatin1String("record")) {
        p.addOptions({seconds, folder});
    } else if (command == QLatin1String("trend")) {
        // A parser of its own, because p already carries the port, baud, timeout and series
        // options and a recording needs none of them; "trend --port X" is therefore an error. The
        // branch returns before any bus session is created.
        QCommandLineParser t;
        t.setApplicationDescription(
            QStringLiteral("drivectl trend: times in ISO 8601 with their offset from UTC; "
                           "--from and --to take them so, or local time."));
        t.addHelpOption();
        t.addOptions(
            {common.AppDir, trendDrive, trendValue, trendFrom, trendTo, trendEvents, trendRaw});
        t.addPositionalArgument(QStringLiteral("FILE"),
                                QStringLiteral("A recording folder, or one of its files; "
                                               "default: the installation's recording."),
                                QStringLiteral("[FILE]"));
        // parse() is used rather than process(), which would print its own message and end the
        // program with its own status. This way errors carry drivectl's prefix and give 2.
        if (!t.parse(args)) return Fail(err, t.errorText());
        if (t.isSet(QStringLiteral("help"))) {
            out << t.helpText();
            return 0;
        }
        if (t.positionalArguments().size() > 1)
            return Fail(err, QStringLiteral("trend takes one FILE"));
        TTrendQuery q;
        // Set before the installation is consulted, since that call supplies its recording folder
        // only when the path is still empty.
        if (!t.positionalArguments().isEmpty()) q.Path = t.positionalArguments().front();
        // The installation gives the language, and its recording when no FILE is named.
        UseTrendInstallation(
            q, ResolveAppDir(t.isSet(common.AppDir)
                                 ? QStringList{QStringLiteral("--appdir"), t.value(common.AppDir)}
                                 : QStringList(),
                             QCoreApplication::applicationDirPath(),
                             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/DriveDesk")));
        q.Events = t.isSet(trendEvents);
        q.Raw = t.isSet(trendRaw);
        q.Drive = t.value(trendDrive);
        q.Values = t.values(trendValue);
        // Runs the same steps for both ends of the range, each option paired with the field it
        // fills. An option that is not given leaves its field empty, and the range is then open at
        // that end.
        for (const auto& [option, at] :
             {std::pair{&trendFrom, &q.From}, std::pair{&trendTo, &q.To}}) {
            if (!t.isSet(*option)) continue;
            *at = ParseTrendTime(t.value(*option));
            // A time that cannot be read leaves the field empty, just like an option not given.
            // Without this stop a mistyped --from would quietly export from the start of the
            // recording.
            if (!*at)
                return Fail(err, QStringLiteral("--%1 %2: not a time (yyyy-MM-dd hh:mm:ss, or "
                                                "ISO 8601 with its offset)")
                                     .arg(option->names().front(), t.value(*option)));
        }
        return RunTrend(out, err, q);
    }
    // Negative numbers must be marked before the parser sees them. "write 5 0x10 -255" would
    // otherwise fail on unknown options instead of delivering three arguments.
    if (!p.parse(MarkNegatives(args))) return Fail(err, p.errorText());
    if (p.isSet(QStringLiteral("help"))) {
        out << p.helpText();
        return 0;
    }
    QStringList pos = p.positionalArguments();
    for (QString& a : pos) a = Unmarked(a);

    // The session's mode is fixed when it is constructed, so the commands that poll continuously
    // are told apart here from those that send single requests.
    const bool polling = command == QLatin1String("monitor") || command == QLatin1String("record");
    TBusSession session(polling ? TBusSession::Polling : TBusSession::Requests);
    TCtlInstallation inst;
    // The same installation drivedesk uses.
    const QStringList appDirArgs =
        p.isSet(common.AppDir) ? QStringList{QStringLiteral("--appdir"), p.value(common.AppDir)}
                               : QStringList();
    inst.Load(ResolveAppDir(appDirArgs, QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                QStringLiteral("/DriveDesk")),
              session);
    // From here on the command line goes before the installation, which only supplies defaults;
    // that is why the installation is loaded first. baud and timeout start with their default and
    // Number replaces it when the option is given and in range.
    const QString port = p.isSet(common.Port) ? p.value(common.Port) : inst.Settings.COM;
    int baud = inst.Settings.BandRate;
    if (p.isSet(common.Baud) && !Number(p.value(common.Baud), 50, 4000000, baud, err, "--baud"))
        return 2;
    // scan starts from a 20 ms reply timeout instead of the installation's. --timeout overrides
    // either one, within 10 to 60000 ms.
    int timeout = command == QLatin1String("scan") ? 20 : inst.Settings.TimeMs;
    if (p.isSet(common.Timeout) &&
        !Number(p.value(common.Timeout), 10, 60000, timeout, err, "--timeout"))
        return 2;

    // The last field turns on progress output, and only when stderr is a terminal. A log file or
    // pipe thus gets no carriage returns or erase sequences.
    TCtlContext c{session, inst, out, err, isatty(STDERR_FILENO) != 0};
    if (command == QLatin1String("scan")) {
        TScanOptions o;
        o.Port = port;
        o.TimeoutMs = timeout;
        if (p.isSet(from) && !Number(p.value(from), 1, 247, o.From, err, "--from")) return 2;
        if (p.isSet(to) && !Number(p.value(to), 1, 247, o.To, err, "--to")) return 2;
        // Compared after both options are taken in, so a single one is checked against the other's
        // default as well.
        if (o.From > o.To) return Fail(err, QStringLiteral("--from is above --to"));
        o.Bauds = {baud};
        // --bauds replaces the single rate completely, including one given with --baud: "--baud
        // 9600 --bauds 19200,38400" tries 19200 and then 38400 only. One bad entry refuses the
        // whole list.
        if (p.isSet(bauds)) {
            o.Bauds.clear();
            for (const QString& b : p.value(bauds).split(QLatin1Char(','))) {
                int v = 0;
                if (!Number(b, 50, 4000000, v, err, "--bauds")) return 2;
                o.Bauds << v;
            }
        }
        if (!pos.isEmpty()) return Fail(err, QStringLiteral("scan takes no arguments"));
        // scan gets the port through its options and leaves before c.Open is set, so RunScan
        // cannot count on that callback.
        return RunScan(c, o);
    }

    // The arguments are checked before the port is touched.
    const auto open = [&] {
        if (session.Open(port, baud, timeout)) return true;
        Fail(err, session.LastError());
        return false;
    };
    // read, write and monitor call open() in main; the other commands below are started with the
    // port unopened and get the same function through the context. It refers to main's local port,
    // baud and timeout, which outlive every Run call. A failure has already been said when it
    // answers false.
    c.Open = open;
    // A drive the device list does not name has no series: --type gives it one.
    const auto hasSeries = [&](int a) {
        // Asked by the commands that work with parameters or monitor values. Plain read and write
        // address registers directly and do without a series.
        if (p.isSet(common.Type) || session.List().GetDeviceInd(a)) return true;
        Fail(err, QStringLiteral("the device list has no drive %1; give --type").arg(a));
        return false;
    };
    // The writes of write and restore go into the installation's commissioning journal, as
    // the program's own do.
    std::unique_ptr<TParamDb> journalDb;
    // Declared after the database it points to, and both after the session, so that it is
    // destroyed first and never outlives what it uses.
    std::unique_ptr<TJournalRecorder> journal;
    if (command == QLatin1String("write") || command == QLatin1String("restore")) {
        session.Source = QStringLiteral("drivectl ") + command;
        journalDb = std::make_unique<TParamDb>(inst.AppDir, session.Comm);
        journal = std::make_unique<TJournalRecorder>(session.List(), session.Comm, journalDb.get(),
                                                     inst.Settings.English);
        // The same text as the session's source, such as "drivectl restore", so both sides name
        // this command alike.
        journal->CommandSource = session.Source;
        journal->Scale = {inst.Settings.Kp, inst.Settings.KpOffset};
        // A log that cannot be opened costs a message but not the command: the write or restore
        // still goes ahead.
        if (!journal->Open(JournalFileOf(inst.AppDir)))
            err << QStringLiteral("drivectl: the commissioning log is not kept: ")
                << journal->Journal().LastError() << Qt::endl;
    }
    int address = 0;
    int reg = 0;
    int value = 0;
    if (command == QLatin1String("read")) {
        if (pos.size() < 2 || pos.size() > 3)
            return Fail(err, QStringLiteral("read takes ADDR REG [COUNT]"));
        int count = 1;
        // The conditions run from left to right and stop at the first failure, so one message
        // appears even if several arguments are wrong. COUNT is looked at only when a third
        // argument exists; otherwise the count stays 1. The ranges ensure that the casts below
        // lose nothing.
        if (!Number(pos[0], 1, 247, address, err, "ADDR") ||
            !Number(pos[1], 0, 65535, reg, err, "REG") ||
            (pos.size() == 3 && !Number(pos[2], 1, 124, count, err, "COUNT")))
            return 2;
        if (!open()) return 2;
        return RunRead(c, static_cast<uint8_t>(address), static_cast<uint16_t>(reg),
                       static_cast<uint16_t>(count));
    }
    if (command == QLatin1String("write")) {
        if (pos.size() != 3) return Fail(err, QStringLiteral("write takes ADDR REG VALUE"));
        // VALUE may be signed or unsigned. The cast below turns a negative number into its 16-bit
        // two's complement word: -1 is sent as 65535 and -255 as 65281, while 0 to 65535 pass as
        // they are.
        if (!Number(pos[0], 1, 247, address, err, "ADDR") ||
            !Number(pos[1], 0, 65535, reg, err, "REG") ||
            !Number(pos[2], -32768, 65535, value, err, "VALUE"))
            return 2;
        if (!open()) return 2;
        return RunWrite(c, static_cast<uint8_t>(address), static_cast<uint16_t>(reg),
                        static_cast<uint16_t>(value));
    }
    if (paramCommand) {
        const bool backup = command == QLatin1String("backup");
        // --output is asked for only with backup, the one command of the three for which it was
        // added to the parser. It is required there, as there is no default file.
        if (backup ? pos.size() != 1 || !p.isSet(output) : pos.size() != 2)
            return Fail(err, backup ? QStringLiteral("backup takes ADDR -o FILE")
                                    : command + QStringLiteral(" takes ADDR FILE"));
        if (!Number(pos[0], 1, 247, address, err, "ADDR") || !hasSeries(address)) return 2;
        // The series stays empty unless --type was given, and the drive then keeps the one the
        // device list has for it.
        const TCtlDrive drive{static_cast<uint8_t>(address), p.value(common.Type)};
        if (backup) return RunBackup(c, drive, p.value(output));
        if (command == QLatin1String("restore"))
            return RunRestore(c, drive, pos[1], p.isSet(dryRun), p.isSet(force));
        return RunDiff(c, drive, pos[1]);
    }
    // Reached only in the build that includes the report: the other one has already handed the
    // command over to drivectl-report or failed with 2.
    if (report) {
        if (pos.size() != 1 || !p.isSet(output))
            return Fail(err, QStringLiteral("report takes ADDR -o FILE"));
        if (!Number(pos[0], 1, 247, address, err, "ADDR") || !hasSeries(address)) return 2;
#ifdef DRIVECTL_REPORT
        return RunReport(c, {static_cast<uint8_t>(address), p.value(common.Type)}, p.value(output),
                         p.value(engineer), p.value(notes));
#endif
    }
    if (command == QLatin1String("record")) {
        // Without arguments the list stays empty, which RunRecord takes as every enabled drive of
        // the device list. Any address that is given must be valid and have a series, or nothing
        // is recorded at all.
        QList<uint8_t> addresses;
        for (const QString& a : pos) {
            if (!Number(a, 1, 247, address, err, "ADDR") || !hasSeries(address)) return 2;
            addresses << static_cast<uint8_t>(address);
        }
        // -1 means until stopped. The option accepts 1 and up, so it cannot produce that value by
        // accident.
        int secs = -1;
        if (p.isSet(seconds) && !Number(p.value(seconds), 1, 100000000, secs, err, "--seconds"))
            return 2;
        // A folder from the command line is made absolute against the current directory; the
        // installation's is worked out from its settings and its own folder.
        const QString into = p.isSet(folder)
                                 ? QDir(p.value(folder)).absolutePath()
                                 : TrendFolderOf(inst.Settings.TrendFolder, inst.AppDir);
        session.List().FaseSend = inst.Settings.FaseSend;
        // Installed before RunRecord starts, so that an interrupt stops the session and lets the
        // command return its own status instead of killing the process.
        StopOnSignals(session, &app);
        return RunRecord(c, addresses, into, secs);
    }
    // Only monitor is left at this point. Unlike record it has no default drives and needs at
    // least one address.
    if (pos.isEmpty()) return Fail(err, QStringLiteral("monitor takes ADDR..."));
    QList<uint8_t> addresses;
    for (const QString& a : pos) {
        if (!Number(a, 1, 247, address, err, "ADDR") || !hasSeries(address)) return 2;
        addresses << static_cast<uint8_t>(address);
    }
    if (!open()) return 2;
    // Polling at the installation's pace, as the program polls.
    session.List().FaseSend = inst.Settings.FaseSend;
    // Comes after the port is open, so an interrupt while it is being opened still ends the
    // program in the ordinary way.
    StopOnSignals(session, &app);
    // One --type applies to all the addresses given; it is empty when the option is missing.
    return RunMonitor(c, addresses, p.value(common.Type));
}
