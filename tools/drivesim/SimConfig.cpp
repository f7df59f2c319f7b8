/*
 * Turns the command line into a TSimConfig and then fills a bus from it. ParseCommandLine() checks
 * syntax, ranges and conflicts between options, handing the structured ones to a small parser
 * each. BuildBus() then loads the drives and their parameters and applies faults, presets and
 * refusals to them, so it needs a config that was parsed without error. Both report failure as a
 * text for the user, and an empty string means success.
 */
#include "SimConfig.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <limits>

namespace {

// A decimal number, or hexadecimal with a 0x prefix.
bool ToNumber(const QString& text, qlonglong& out) {
    // The base is given explicitly, so a leading zero does not mean octal: 010 is ten. A minus
    // sign works for decimal numbers, while -0x5 fails because the prefix must come first. On
    // failure out becomes 0.
    bool ok = false;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        out = t.mid(2).toLongLong(&ok, 16);
    else
        out = t.toLongLong(&ok, 10);
    return ok;
}

// 1..247 are the addresses Modbus gives to single devices; 0 is the broadcast. The check is made
// on the wide number, since a cast alone would turn 257 into 1. On failure out keeps its value.
bool ToAddress(const QString& text, uint8_t& out) {
    qlonglong v = 0;
    if (!ToNumber(text, v) || v < 1 || v > 247) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// The text nan converts successfully but fails both comparisons, so it is refused like any number
// outside 0..1. Note that out is written even when the result is false.
bool ToShare(const QString& text, double& out) {
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && out >= 0.0 && out <= 1.0;
}

// Splits at the first colon, so a series name may itself contain one. The name is not checked
// here; a series unknown to the database shows up in BuildBus().
QString ParseDrive(const QString& text, TSimConfig& config) {
    const int colon = static_cast<int>(text.indexOf(QLatin1Char(':')));
    TDriveEntry entry;
    if (colon < 0 || !ToAddress(text.left(colon), entry.Address) ||
        text.mid(colon + 1).trimmed().isEmpty())
        return QStringLiteral("--drive %1: expected ADDR:SERIES with ADDR 1..247").arg(text);
    entry.Series = text.mid(colon + 1).trimmed();
    // An address must identify one drive on the bus, so a repeated one is refused instead of
    // replacing the earlier entry.
    for (const TDriveEntry& d : config.Drives)
        if (d.Address == entry.Address)
            return QStringLiteral("--drive %1: address %2 is given twice")
                .arg(text)
                .arg(entry.Address);
    config.Drives.push_back(entry);
    return {};
}

// Without a colon the entry keeps its default address, and BuildBus() takes a negative one as all
// drives. For example 3:0x0E,5 gives address 3 with codes 14 and 5, in the order typed.
QString ParseFaults(const QString& text, TSimConfig& config) {
    TFaultOption entry;
    QString codes = text;
    const int colon = static_cast<int>(text.indexOf(QLatin1Char(':')));
    if (colon >= 0) {
        uint8_t address = 0;
        if (!ToAddress(text.left(colon), address))
            return QStringLiteral("--faults %1: the address must be 1..247").arg(text);
        entry.Address = address;
        codes = text.mid(colon + 1);
    }
    const QStringList parts = codes.split(QLatin1Char(','));
    if (parts.size() > 3)
        return QStringLiteral("--faults %1: the log holds at most three faults").arg(text);
    // split() keeps empty parts, so 5,,7 or an empty list fails in ToNumber() instead of being
    // shortened silently.
    for (const QString& part : parts) {
        qlonglong code = 0;
        if (!ToNumber(part, code) || code < 1 || code > 255)
            return QStringLiteral("--faults %1: fault codes are 1..255").arg(text);
        entry.Codes.push_back(static_cast<uint8_t>(code));
    }
    config.Faults.push_back(entry);
    return {};
}

// For 1:0x2000=-1 the colon is at 1 and the equals sign at 8, so the register text is the 6
// characters between them, and the value is stored as 0xFFFF.
QString ParsePreset(const QString& text, TSimConfig& config) {
    const QString usage = QStringLiteral("--set %1: expected ADDR:REG=VALUE").arg(text);
    const int colon = static_cast<int>(text.indexOf(QLatin1Char(':')));
    const int eq = static_cast<int>(text.indexOf(QLatin1Char('=')));
    TPresetOption entry;
    qlonglong reg = 0;
    qlonglong value = 0;
    // A missing equals sign gives eq = -1, which is below any valid colon position, so eq < colon
    // covers both a missing and a misplaced one. The colon test must come first, as the later
    // parts cut the text by it.
    if (colon < 0 || eq < colon || !ToAddress(text.left(colon), entry.Address) ||
        !ToNumber(text.mid(colon + 1, eq - colon - 1), reg) || !ToNumber(text.mid(eq + 1), value))
        return usage;
    if (reg < 0 || reg > 0xFFFF)
        return QStringLiteral("--set %1: the register must be 0..65535").arg(text);
    if (value < -32768 || value > 0xFFFF)
        return QStringLiteral("--set %1: the value must be -32768..65535").arg(text);
    entry.Reg = static_cast<uint16_t>(reg);
    // Negative values become their 16-bit two's complement: -32768 is stored as 0x8000. This is
    // why the accepted range spans both signed and unsigned words.
    entry.Value = static_cast<uint16_t>(value & 0xFFFF);
    config.Presets.push_back(entry);
    return {};
}

// The code is optional: 2:8 refuses register 8 of drive 2 with code 4, and 2:8=2 does so with code
// 2.
QString ParseRefusal(const QString& text, TSimConfig& config) {
    const QString usage = QStringLiteral("--refuse %1: expected ADDR:REG[=CODE]").arg(text);
    const int colon = static_cast<int>(text.indexOf(QLatin1Char(':')));
    const int eq = static_cast<int>(text.indexOf(QLatin1Char('=')));
    TRefuseOption entry;
    qlonglong reg = 0;
    qlonglong code = 4;
    // Cut out before the positions are checked; if the colon is missing or follows the equals
    // sign, the text is meaningless, but the next condition rejects the option without using it.
    const QString regText = eq < 0 ? text.mid(colon + 1) : text.mid(colon + 1, eq - colon - 1);
    if (colon < 0 || (eq >= 0 && eq < colon) || !ToAddress(text.left(colon), entry.Address) ||
        !ToNumber(regText, reg) || (eq >= 0 && !ToNumber(text.mid(eq + 1), code)))
        return usage;
    if (reg < 0 || reg > 0xFFFF)
        return QStringLiteral("--refuse %1: the register must be 0..65535").arg(text);
    if (code < 1 || code > 255)
        return QStringLiteral("--refuse %1: the exception code must be 1..255").arg(text);
    entry.Reg = static_cast<uint16_t>(reg);
    entry.Code = static_cast<uint8_t>(code);
    config.Refusals.push_back(entry);
    return {};
}

} // namespace

// Nothing ties this text to the parser, so a changed option, range or default has to be changed
// here by hand as well.
QString UsageText() {
    return QStringLiteral(
        "Usage: drivesim (--link PATH | --device DEV | --tcp PORT | --mbtcp PORT) [options]\n"
        "Simulates variable-frequency drives on one Modbus RTU bus (functions 3 and 6).\n"
        "\n"
        "Where the bus is:\n"
        "  --link PATH          create a pseudo-terminal and make PATH a link to it\n"
        "  --device DEV         serve a serial port, 8N1\n"
        "  --tcp PORT           serve the bus as a serial device server would, on\n"
        "                       127.0.0.1:PORT (0: a free port, printed as tcp://HOST:PORT)\n"
        "  --mbtcp PORT         serve the bus as a Modbus TCP gateway would, on\n"
        "                       127.0.0.1:PORT (0: a free port, printed as mbtcp://HOST:PORT);\n"
        "                       a request to an address without a drive gets exception 11\n"
        "  --baud N             baud rate (default 9600)\n"
        "\n"
        "Which drives:\n"
        "  --drive ADDR:SERIES  a drive of the series at the address (repeatable)\n"
        "  --appdir DIR         every enabled device of DIR/Lst/dJSON.dll, series from the\n"
        "                       DevType section of DIR/Lst/SysSet.dll\n"
        "  --db FILE            parameter database (default DIR/Lst/InverterD.jpg with\n"
        "                       --appdir); without one the drives have no parameters\n"
        "  --faults [ADDR:]C[,C[,C]]\n"
        "                       fault log codes, newest first; the drive trips with the\n"
        "                       first until a fault reset (all drives without ADDR:)\n"
        "  --set ADDR:REG=VALUE set a register or parameter at start (repeatable; numbers\n"
        "                       decimal or 0x hex)\n"
        "  --refuse ADDR:REG[=CODE]\n"
        "                       refuse writes of the register with the exception code\n"
        "                       (default 4) (repeatable)\n"
        "\n"
        "Line faults and timing:\n"
        "  --drop P             leave a share P (0..1) of requests unanswered\n"
        "  --bad-crc P          send a share P of replies with a broken CRC\n"
        "  --split              write replies in random chunks a few ms apart\n"
        "  --delay MS           wait MS milliseconds before each reply\n"
        "  --baud-delay         request and reply take their time on the wire at the baud\n"
        "                       rate, with 3.5-character gaps\n"
        "  --seed N             seed of every random choice (default 1)\n"
        "\n"
        "  --log FILE           one line per request frame received, in hex\n"
        "  --help               this text\n"
        "\n"
        "A command word written while the drive's command channel parameter is not 2\n"
        "(communication), or while the drive is tripped (except a fault reset), is refused\n"
        "with exception code 4, as is a write of a read-only register or of a parameter\n"
        "changeable only while stopped when the drive runs.\n");
}

// Expects the arguments without the program name. The config is reset first, so nothing from an
// earlier call remains. The first problem found ends the parsing and leaves the config partly
// filled, so it must not be used after an error.
QString ParseCommandLine(const QStringList& args, TSimConfig& config) {
    config = {};
    QCommandLineParser parser;
    // Makes -link mean --link; by default Qt would read it as the separate short options l, i, n
    // and k.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption link(QStringLiteral("link"), {}, QStringLiteral("PATH"));
    const QCommandLineOption device(QStringLiteral("device"), {}, QStringLiteral("DEV"));
    const QCommandLineOption tcp(QStringLiteral("tcp"), {}, QStringLiteral("PORT"));
    const QCommandLineOption mbtcp(QStringLiteral("mbtcp"), {}, QStringLiteral("PORT"));
    const QCommandLineOption baud(QStringLiteral("baud"), {}, QStringLiteral("N"));
    const QCommandLineOption drive(QStringLiteral("drive"), {}, QStringLiteral("ADDR:SERIES"));
    const QCommandLineOption appdir(QStringLiteral("appdir"), {}, QStringLiteral("DIR"));
    const QCommandLineOption db(QStringLiteral("db"), {}, QStringLiteral("FILE"));
    const QCommandLineOption faults(QStringLiteral("faults"), {}, QStringLiteral("CODES"));
    const QCommandLineOption set(QStringLiteral("set"), {}, QStringLiteral("ADDR:REG=VALUE"));
    const QCommandLineOption refuse(QStringLiteral("refuse"), {},
                                    QStringLiteral("ADDR:REG[=CODE]"));
    const QCommandLineOption drop(QStringLiteral("drop"), {}, QStringLiteral("P"));
    const QCommandLineOption badCrc(QStringLiteral("bad-crc"), {}, QStringLiteral("P"));
    const QCommandLineOption split(QStringLiteral("split"));
    const QCommandLineOption delay(QStringLiteral("delay"), {}, QStringLiteral("MS"));
    const QCommandLineOption baudDelay(QStringLiteral("baud-delay"));
    const QCommandLineOption seed(QStringLiteral("seed"), {}, QStringLiteral("N"));
    const QCommandLineOption log(QStringLiteral("log"), {}, QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    parser.addOptions({link, device, tcp, mbtcp, baud, drive, appdir, db, faults, set, refuse, drop,
                       badCrc, split, delay, baudDelay, seed, log, help});

    // The parser skips the first list element as the program name, so one is put in front;
    // otherwise the first real argument would be lost.
    if (!parser.parse(QStringList{QStringLiteral("drivesim")} + args)) return parser.errorText();
    // Help is handled before the checks below, so it works without a line or a drive. An unknown
    // option has already failed in parse() by then.
    if (parser.isSet(help)) {
        config.ShowHelp = true;
        return {};
    }
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());

    // value() returns the last of several values, so a repeated option would quietly override the
    // first. The repeatable options --drive, --faults, --set and --refuse are not in this list.
    for (const QCommandLineOption* single :
         {&link, &device, &tcp, &mbtcp, &baud, &appdir, &db, &drop, &badCrc, &delay, &seed, &log})
        if (parser.values(*single).size() > 1)
            return QStringLiteral("--%1 is given more than once").arg(single->names().first());

    config.LinkPath = parser.value(link);
    config.DevicePath = parser.value(device);
    qlonglong n = 0;
    // If both options are given, the second overwrites the first here, but the count below then
    // rejects the command line.
    for (const QCommandLineOption* option : {&tcp, &mbtcp}) {
        if (!parser.isSet(*option)) continue;
        const QString name = option->names().first();
        if (!ToNumber(parser.value(*option), n) || n < 0 || n > 65535)
            return QStringLiteral("--%1 %2: not a TCP port").arg(name, parser.value(*option));
        config.TcpPort = static_cast<int>(n);
        config.Gateway = option == &mbtcp;
    }
    // Each term is a bool counted as 0 or 1. A path counts only when it is not empty, whereas the
    // TCP options count by presence, because port 0 is a valid choice.
    const int lines = !config.LinkPath.isEmpty() + !config.DevicePath.isEmpty() +
                      parser.isSet(tcp) + parser.isSet(mbtcp);
    if (lines != 1)
        return QStringLiteral("give one of --link PATH, --device DEV, --tcp PORT or --mbtcp PORT");

    // This range is wider than what a serial port accepts: 14400 passes here, and
    // TSerialLine::OpenDevice() refuses it later.
    if (parser.isSet(baud)) {
        if (!ToNumber(parser.value(baud), n) || n < 50 || n > 4000000)
            return QStringLiteral("--baud %1: not a baud rate").arg(parser.value(baud));
        config.Bus.Baud = static_cast<int>(n);
    }
    for (const QString& d : parser.values(drive))
        if (QString e = ParseDrive(d, config); !e.isEmpty()) return e;
    config.AppDir = parser.value(appdir);
    if (!config.AppDir.isEmpty() && !config.Drives.empty())
        return QStringLiteral("give either --drive or --appdir, not both");
    if (config.AppDir.isEmpty() && config.Drives.empty())
        return QStringLiteral("no drives: give --drive ADDR:SERIES or --appdir DIR");
    config.DbFile = parser.value(db);
    // Only --appdir implies a database path, and an explicit --db takes precedence. With --drive
    // alone the path stays empty, which BuildBus() reports as a note.
    if (config.DbFile.isEmpty() && !config.AppDir.isEmpty())
        config.DbFile = QDir(config.AppDir).filePath(QStringLiteral("Lst/InverterD.jpg"));

    // Only the form of these options is checked here. Whether a drive exists at the address is
    // left to BuildBus(), since the drives of --appdir are not loaded yet.
    for (const QString& f : parser.values(faults))
        if (QString e = ParseFaults(f, config); !e.isEmpty()) return e;
    for (const QString& s : parser.values(set))
        if (QString e = ParsePreset(s, config); !e.isEmpty()) return e;
    for (const QString& s : parser.values(refuse))
        if (QString e = ParseRefusal(s, config); !e.isEmpty()) return e;

    if (parser.isSet(drop) && !ToShare(parser.value(drop), config.Bus.DropShare))
        return QStringLiteral("--drop %1: a share from 0 to 1").arg(parser.value(drop));
    if (parser.isSet(badCrc) && !ToShare(parser.value(badCrc), config.Bus.BadCrcShare))
        return QStringLiteral("--bad-crc %1: a share from 0 to 1").arg(parser.value(badCrc));
    config.Bus.SplitReplies = parser.isSet(split);
    config.Bus.WireTiming = parser.isSet(baudDelay);
    if (parser.isSet(delay)) {
        if (!ToNumber(parser.value(delay), n) || n < 0 || n > 60000)
            return QStringLiteral("--delay %1: milliseconds 0..60000").arg(parser.value(delay));
        config.Bus.ReplyDelayMs = static_cast<int>(n);
    }
    if (parser.isSet(seed)) {
        // The number is compared as a 64-bit value, so 4294967296 is refused and not wrapped to 0
        // by the cast below.
        if (!ToNumber(parser.value(seed), n) || n < 0 || n > std::numeric_limits<uint32_t>::max())
            return QStringLiteral("--seed %1: a number 0..4294967295").arg(parser.value(seed));
        config.Bus.Seed = static_cast<uint32_t>(n);
    }
    config.LogFile = parser.value(log);
    return {};
}

// Adds the drives first, because the later steps look them up by address. Conditions that do not
// prevent a start go into notes. After an error the bus may already hold some drives, so the
// caller should not run it.
QString BuildBus(const TSimConfig& config, TSlaveBus& bus, QStringList& notes) {
    std::vector<TDriveEntry> drives = config.Drives;
    if (!config.AppDir.isEmpty()) {
        TInstallation installation;
        if (QString e = LoadInstallation(config.AppDir, installation); !e.isEmpty()) return e;
        notes << installation.Warnings;
        drives = installation.Drives;
        if (drives.empty()) return QStringLiteral("%1 lists no enabled device").arg(config.AppDir);
    }
    // No path at all is only worth a note, but a path that does not exist is an error, including
    // the default one derived from --appdir.
    if (config.DbFile.isEmpty())
        notes << QStringLiteral("no parameter database (--db): the drives have no parameters");
    else if (!QFileInfo::exists(config.DbFile))
        return QStringLiteral("parameter database %1 does not exist").arg(config.DbFile);

    // Each drive gets a table of its own, loaded for its series and then moved into the bus. A
    // load error stops the build, while a series without parameters still gives a drive and adds a
    // note.
    for (const TDriveEntry& entry : drives) {
        TParamTable params;
        if (!config.DbFile.isEmpty()) {
            if (QString e = params.Load(config.DbFile, entry.Series); !e.isEmpty()) return e;
            if (params.Params.empty())
                notes << QStringLiteral("drive %1: the database has no parameters of series %2")
                             .arg(entry.Address)
                             .arg(entry.Series);
        }
        bus.AddDrive(entry.Address, entry.Series, std::move(params));
    }
    for (const TFaultOption& f : config.Faults) {
        // A negative address means the option named none, so the codes go to every drive on the
        // bus. An address that was given must belong to a drive.
        if (f.Address < 0) {
            for (auto& [address, drive] : bus.Drives()) drive->SetFaults(f.Codes);
        } else if (TSimDrive* d = bus.Drive(static_cast<uint8_t>(f.Address))) {
            d->SetFaults(f.Codes);
        } else {
            return QStringLiteral("--faults: there is no drive at address %1").arg(f.Address);
        }
    }
    // The drive itself decides whether it accepts the register and value, and its explanation is
    // passed on to the user.
    for (const TPresetOption& p : config.Presets) {
        TSimDrive* d = bus.Drive(p.Address);
        if (!d) return QStringLiteral("--set: there is no drive at address %1").arg(p.Address);
        QString error;
        if (!d->Preset(p.Reg, p.Value, &error)) return QStringLiteral("--set: %1").arg(error);
    }
    // Registered last, after the start values have been set.
    for (const TRefuseOption& r : config.Refusals) {
        TSimDrive* d = bus.Drive(r.Address);
        if (!d) return QStringLiteral("--refuse: there is no drive at address %1").arg(r.Address);
        d->RefuseWrites(r.Reg, r.Code);
    }
    return {};
}
