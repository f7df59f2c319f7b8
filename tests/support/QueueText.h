/*
 * Turns the queued commands into one space-separated line, so a test can compare the whole queue
 * with a single string.
 */
#pragma once
// The one-shot requests of a link as "address:function:REGISTER=value/code", in queue order.

#include "link/CommLayer.h"

#include <QString>
#include <QStringList>

inline QString QueuedText(const TCommLayer& comm) {
    QStringList out;
    for (int i = 0; i < comm.CmdList.size(); ++i) {
        const TCmdEntry& e = comm.CmdList[i];
        // Bytes 1, 6, F0, 0F, 13, 88, 2 (hex) give "1:6:F00F=5000/2"; the register is not
        // zero-padded.
        out << QStringLiteral("%1:%2:%3=%4/%5")
                   .arg(e[0])
                   .arg(e[1])
                   .arg(QString::number(e[2] << 8 | e[3], 16).toUpper())
                   .arg(e[4] << 8 | e[5])
                   .arg(e[6]);
    }
    return out.join(QLatin1Char(' '));
}
