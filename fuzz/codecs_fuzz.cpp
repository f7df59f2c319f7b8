// The frame and text codecs and the bus monitor's manual send under arbitrary text. Nothing may
// crash or write past its buffer; hex text reads back as the bytes it was made of; the command
// text parser agrees with a plain reading of its rule; a frame typed by hand goes out whole, as
// a read of at most 255 registers or a single write, or not at all.

#include "FakeSerialPort.h"
#include "common/HexText.h"
#include "link/BusMonitor.h"
#include "link/CommLayer.h"

#include <QRegularExpression>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

// The command text rule read plainly: numbers cut at spaces and commas, the first four used.
bool referenceCmd(const QString& text, uint8_t* out) {
    const QStringList parts =
        text.split(QRegularExpression(QStringLiteral("[ ,]")), Qt::SkipEmptyParts);
    if (parts.size() < 4) return false;
    uint16_t n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = static_cast<uint16_t>(parts[i].toInt(&ok, 10));
        if (!ok) return false;
    }
    const uint8_t bytes[6] = {static_cast<uint8_t>(n[0]),      static_cast<uint8_t>(n[1]),
                              static_cast<uint8_t>(n[2] >> 8), static_cast<uint8_t>(n[2]),
                              static_cast<uint8_t>(n[3] >> 8), static_cast<uint8_t>(n[3])};
    std::memcpy(out, bytes, 6);
    return true;
}

struct TMonitorBench {
    TCommLayer Comm;
    TFakeSerialPort Port;
    TBusMonitor Monitor{Comm, Port};
    QStringList Lines;
    TMonitorBench() {
        Port.Open();
        Monitor.AddLine = [this](const QString& line) { Lines << line; };
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    const auto* bytes = data + 1;
    const int n = static_cast<int>(size - 1);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), n);

    // Hex text of the bytes, spaced and not, reads back as the bytes.
    const QString hex = BytesToHex(bytes, n);
    const QString spaced = BytesToHexText(bytes, n);
    check(hex.size() == 2 * n && spaced.size() == 3 * n);
    check(QString(spaced).remove(QLatin1Char(' ')) == hex);
    std::vector<uint8_t> back(static_cast<size_t>(n) + 1, 0xCC);
    check(HexToBytes(back.data(), n, hex) == (n > 0));
    check(std::memcmp(back.data(), bytes, static_cast<size_t>(n)) == 0 && back[n] == 0xCC);

    // Any text: never more than the capacity written.
    const int capacity = control & 0x0F;
    uint8_t dest[24];
    std::memset(dest, 0xCC, sizeof dest);
    check(HexToBytes(dest, capacity, text) == !text.isEmpty());
    for (size_t i = static_cast<size_t>(capacity); i < sizeof dest; ++i) check(dest[i] == 0xCC);
    (void)HexPairToByte(text);

    const int word = HexTextToWord(text);
    check(word >= -1 && word <= 0xFFFF);
    if (word >= 0) {
        bool ok = false;
        check(text.toInt(&ok, 16) == word && ok);
    }
    check(!IsDigitText(text) || IsNumText(text));
    check(LastUnderscorePos(text) >= 0 && LastUnderscorePos(text) < std::max<int>(2, text.size()));
    check(DecimalCount(text) >= 0 && DecimalCount(text) < std::max<int>(1, text.size()));
    int value = 7;
    if (!StrToInt(text, value, -1000, 1000).Ok())
        check(value == 7);
    else
        check(value >= -1000 && value <= 1000);

    // The command text: the same bytes as the rule read plainly, nothing written on failure.
    uint8_t cmd[8];
    std::memset(cmd, 0xCC, sizeof cmd);
    uint8_t expected[6];
    const bool parsed = ParseCmdText(cmd, text);
    check(parsed == referenceCmd(text, expected));
    if (parsed) check(std::memcmp(cmd, expected, 6) == 0);
    for (size_t i = parsed ? 6 : 0; i < sizeof cmd; ++i) check(cmd[i] == 0xCC);

    // A frame with its CRC passes the check; one bit flipped fails it.
    TCommLayer comm;
    std::memcpy(comm.SendBuf.data(), bytes, static_cast<size_t>(std::min(n, 6)));
    comm.CalcSendCrc(6);
    std::memcpy(comm.ReceBuf.data(), comm.SendBuf.data(), 8);
    check(comm.CheckReceCrc(8));
    comm.ReceBuf[control % 8] ^= static_cast<uint8_t>(1 << (control >> 5));
    check(!comm.CheckReceCrc(8));

    // The manual send, hex or decimal, with or without the CRC.
    static TMonitorBench bench;
    bench.Lines.clear();
    bench.Port.Written.clear();
    const bool decimal = control & 0x10;
    const bool withCrc = control & 0x20;
    bench.Monitor.ManualSend(text, decimal, withCrc);
    if (bench.Port.Written.isEmpty()) {
        check(bench.Lines.size() == 1 && bench.Lines[0].startsWith(QStringLiteral("input ")));
    } else {
        check(bench.Port.Written.size() == 1);
        const QByteArray frame = bench.Port.Written[0];
        check(frame.size() == 8);
        check(frame[1] == 6 || (frame[1] == 3 && frame[4] == 0));
        if (withCrc) {
            TReceBuf rb{};
            std::memcpy(rb.data(), frame.constData(), 8);
            check(CheckReceCrc(rb, 8));
        }
    }
    return 0;
}
