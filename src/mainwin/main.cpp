#include "app/AppDir.h"
#include "MainF.h"
#include "SignalClose.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    BlockTerminationSignals();
    QApplication app(argc, argv);
    TMainF w(ResolveAppDir(app.arguments(), QCoreApplication::applicationDirPath()));
    CloseOnTerminationSignals(&w);
    w.show();
    return app.exec();
}
