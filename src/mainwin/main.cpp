#include "MainF.h"
#include "SignalClose.h"
#include "app/AppDir.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    BlockTerminationSignals();
    QApplication app(argc, argv);
    TMessageBoxes prompt;
    TMainF w(ResolveAppDir(app.arguments(), QCoreApplication::applicationDirPath()), prompt);
    CloseOnTerminationSignals(&w);
    w.show();
    return app.exec();
}
