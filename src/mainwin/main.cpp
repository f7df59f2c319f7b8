#include "AppDir.h"
#include "MainF.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TMainF w(ResolveAppDir(app.arguments(), QCoreApplication::applicationDirPath()));
    w.show();
    return app.exec();
}
