// The include graph of the program against its layers: a folder may include its own files and
// those of the layers below, never a folder above it; the windows do not reach into each
// other either (a piece two of them need moves down a layer). A new folder has to be given a
// layer here before it can be used. The libraries of src/CMakeLists.txt hold the same layers
// at link time.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
struct TFolderLayer {
    const char* Folder;
    int Layer;
};

// Lowest first. The main window opens every tool window, so it sits above them; so do the
// command line and the report, which put together what several windows read (the read-out,
// the fault log, the journal). The simulator checks the program from outside and may use only
// its common pieces and the frame codec.
constexpr int WindowLayer = 5;
constexpr TFolderLayer Layers[] = {
    {"src/common", 0},     {"src/link", 1},    {"src/params", 1},   {"src/devices", 2},
    {"src/app", 3},        {"src/widgets", 4}, {"src/monitor", 5},  {"src/paramtools", 5},
    {"src/scope", 5},      {"src/faults", 5},  {"src/desktop", 5},  {"src/trend", 5},
    {"src/journal", 5},    {"src/report", 6},  {"src/drivectl", 6}, {"src/mainwin", 6},
    {"tools/drivesim", 1},
};

const char* const LayerNames[] = {"common",
                                  "data",
                                  "drives",
                                  "application",
                                  "window toolkit",
                                  "windows",
                                  "main window, command line, report"};

// The layer of a folder below the source tree ("src/link"), -1 when it has none.
int layerOf(const QString& folder) {
    for (const TFolderLayer& f : Layers)
        if (folder == QLatin1String(f.Folder)) return f.Layer;
    return -1;
}

// The two leading path components of a path below the source tree.
QString folderOf(const QString& relativePath) {
    return relativePath.section(QLatin1Char('/'), 0, 1);
}

QString describe(const QString& folder) {
    const int layer = layerOf(folder);
    return folder + QStringLiteral(" (") +
           (layer < 0 ? QStringLiteral("no layer") : QString::fromLatin1(LayerNames[layer])) +
           QLatin1Char(')');
}
} // namespace

class TestLayering : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noFolderIncludesAHigherOne();
};

void TestLayering::noFolderIncludesAHigherOne() {
    const QString root = QStringLiteral(DD_SOURCE_DIR "/");
    const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
    QStringList faults;
    int files = 0;
    for (const char* top : {"src", "tools/drivesim"}) {
        QDirIterator it(root + QLatin1String(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size());
            const QString folder = folderOf(relative);
            const int own = layerOf(folder);
            // Files straight in src/ (none today) and folders without a layer are faults too.
            if (own < 0) {
                faults << relative + QStringLiteral(": folder ") + folder + " has no layer";
                continue;
            }
            QFile f(path);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            int lineNo = 0;
            while (!f.atEnd()) {
                const QString line = QString::fromUtf8(f.readLine());
                ++lineNo;
                const QRegularExpressionMatch m = include.match(line);
                if (!m.hasMatch()) continue;
                const QString target = m.captured(1);
                // A bare name is a file of the same folder.
                if (!target.contains(QLatin1Char('/'))) continue;
                const QString targetFolder = QStringLiteral("src/") + target.section('/', 0, 0);
                const int layer = layerOf(targetFolder);
                const bool sideways =
                    own == WindowLayer && layer == WindowLayer && targetFolder != folder;
                if (layer >= 0 && (layer < own || (layer == own && !sideways))) continue;
                faults << QStringLiteral("%1:%2: %3 includes %4 from %5")
                              .arg(relative)
                              .arg(lineNo)
                              .arg(describe(folder), target, describe(targetFolder));
            }
        }
    }
    QVERIFY2(files > 0, "no sources found");
    // Each on its own line: the test's failure text is cut short.
    for (const QString& fault : faults) qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(),
             qPrintable(QString::number(faults.size()) + " includes break the layers"));
}

QTEST_GUILESS_MAIN(TestLayering)
#include "test_layering.moc"
