#include "DriveParams.h"

int Say(TCtlContext& c, int status, const QString& text) {
    if (c.Progress) c.Err << "\r\x1b[K";
    c.Err << QStringLiteral("drivectl: ") << text << Qt::endl;
    return status;
}
