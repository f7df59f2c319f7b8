// A second program writing the commissioning journal, for the tests that start several at
// once: journal_writer FILE GO ADDRESS COUNT waits until the file GO exists (so that every
// writer opens at the same moment), opens FILE and appends COUNT entries for ADDRESS. Exit 0
// when every entry went in; 1 with the reason on stderr.

#include "journal/Journal.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: journal_writer FILE GO ADDRESS COUNT\n", stderr);
        return 2;
    }
    while (!QFile::exists(args[2])) QThread::usleep(200);
    TJournal journal;
    if (!journal.Open(args[1])) {
        std::fprintf(stderr, "%s\n", qPrintable(journal.LastError()));
        return 1;
    }
    TJournalEntry e;
    e.Address = static_cast<uint8_t>(args[3].toInt());
    e.DriveName = QStringLiteral("风机");
    e.Series = QStringLiteral("KM410");
    e.Register = 0xF008;
    e.After = QStringLiteral("30.00");
    e.Source = QStringLiteral("journal_writer");
    for (int i = 0; i < args[4].toInt(); ++i) {
        e.T = i;
        if (!journal.Append(e)) {
            std::fprintf(stderr, "%s\n", qPrintable(journal.LastError()));
            return 1;
        }
    }
    return 0;
}
