#include "FrequencySetting.h"

#include "common/DriveRegisters.h"
#include "common/HexText.h"
#include "common/SeriesFamily.h"
#include "devices/DeviceClass.h"
#include "link/CommandQueues.h"

#include <cmath>

namespace {
using namespace DriveReg;
constexpr int ShareLimit = 10000;
constexpr int HzLimit = 5000;

QString InputError() {
    return QStringLiteral("input error");
}
QString NotCommunication() {
    return QStringLiteral("change the frequency parameter to communication given");
}

// Digits beyond the unit dropped. The small bias keeps 12.34 * 100 from landing on 1233
// through binary rounding; it is far below any digit the field can hold.
double Truncated(double scaled) {
    return std::trunc(scaled + (scaled < 0 ? -1e-6 : 1e-6));
}

// Adding 0.0 turns a truncated -0 into 0, so the field never shows "-0.00".
QString Fixed(double value, int decimals) {
    return QString::number(value + 0.0, 'f', decimals);
}
// The field shows the value as written, not a rounding of what was typed.
QString HundredthsText(double f) {
    return Fixed(Truncated(f * 100) / 100, 2);
}
} // namespace

bool TFrequencySetting::write(const TDeviceClass& dev, TCommandQueues& queues, uint16_t reg,
                              double value, int owner, TFrequencyResult& r) {
    const int v = static_cast<int>(value);
    r.Register = reg;
    r.Value = static_cast<uint16_t>(v);
    // Remembered only when the request was taken: a refused write (the list is full) must
    // not make the next press of the same value look already sent. A newer setting replaces
    // one still waiting.
    if (!queues.AddSendCmd(dev.DevID(), 6, reg, r.Value, 0, owner, &r.Id, TCmdPlace::Newest)) {
        r.Refused = true;
        return false;
    }
    LastValue = v;
    return true;
}

TFrequencyResult TFrequencySetting::Apply(const TDeviceClass& dev, TCommandQueues& queues,
                                          const QString& text, int owner) {
    TFrequencyResult r;
    if (!IsNumText(text)) {
        r.Message = InputError();
        return r;
    }
    bool ok = false;
    const double f = text.toDouble(&ok);
    if (!ok || !std::isfinite(f)) {
        r.Message = InputError();
        return r;
    }
    const auto fresh = [this](double value, int limit) {
        return value >= 0 && value <= limit && value != LastValue;
    };

    if (!dev.IsDecimal()) {
        switch (dev.HzSource) {
        case 9: {
            const uint16_t maxHz = dev.RightToWord(FDataAt::MaxFrequency);
            // A maximum of 0 read from the drive gives no share at all.
            if (maxHz > 0) {
                const double value = Truncated(f * 1000000.0 / maxHz);
                if (fresh(value, ShareLimit))
                    r.Queued = write(dev, queues, HexShareOfMaximum, value, owner, r);
            }
            r.FieldText = HundredthsText(f);
            return r;
        }
        case 0:
        case 1:
        case 2: {
            const double value = Truncated(f * 100);
            if (fresh(value, HzLimit))
                r.Queued =
                    write(dev, queues, SeriesIn(dev.sType, "VR740R") ? VrFrequency : HexFrequency,
                          value, owner, r);
            r.FieldText = HundredthsText(f);
            return r;
        }
        default:
            r.Message = NotCommunication();
            return r;
        }
    }

    // Decimal family: the QX530R drives take tenths of a hertz, the others hundredths.
    double value;
    if (SeriesIn(dev.sType, "QX530R QX530VR")) {
        value = Truncated(f * 10);
        r.FieldText = Fixed(value / 10, 1);
    } else {
        value = Truncated(f * 100);
        r.FieldText = Fixed(value / 100, 2);
    }
    if (!fresh(value, HzLimit)) return r;
    if (dev.HzSource == 5)
        r.Queued = write(dev, queues, DecCommFrequency, value, owner, r);
    else if (dev.HzSource == 0)
        r.Queued = write(dev, queues, DecFrequency, value, owner, r);
    else
        r.Message = NotCommunication();
    return r;
}

QString TSliderDelay::FieldText(int position) {
    return Fixed(position * 50 / 100.0, 2);
}

TSliderDelay::TTick TSliderDelay::Tick() {
    ++Count;
    if (Count == 3) return Apply;
    if (Count > 9) return Stop;
    return Wait;
}
