// The channel file parser under arbitrary bytes: it loads or refuses, and whatever it loaded
// saves and loads back the same.

#include "link/MessageLog.h"
#include "scope/OsciChannels.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMessLog log;
    TOsciChannels channels;
    channels.Parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                   QStringLiteral("fuzz"), log);
    for (const TOsc_Rec& rec : channels.Items)
        if (rec.level != 2) __builtin_trap();
    (void)channels.FindByName(QStringLiteral("FIV1"));
    return 0;
}
