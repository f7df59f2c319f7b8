/*
 * Starts the program: resolves the data folder, builds the main window on it and runs the event
 * loop, unless the window asks to quit first.
 */
#include "MainF.h"
#include "SignalClose.h"
#include "app/AppDir.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char* argv[]) {
    BlockTerminationSignals();
    QApplication app(argc, argv);
    // Declared before w, so it is destroyed after it.
    TMessageBoxes prompt;
    const QString appDir =
        ResolveAppDir(app.arguments(), QCoreApplication::applicationDirPath(),
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/DriveDesk"));
    TMainF w(appDir, prompt);
    if (w.QuitAtStart) return 0;
    CloseOnTerminationSignals(&w);
    w.show();
    return app.exec();
}
