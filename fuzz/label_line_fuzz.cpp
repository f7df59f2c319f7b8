// The desktop label lines of the settings file under arbitrary text: the input is cut into
// lines and each line into key and value at its first '='; the lines are loaded as the program
// loads them at start-up. A line that parses must write back as the same label. Nothing may
// crash, hang or read out of bounds.

#include "desktop/labels/DeskLabels.h"
#include "link/CommLayer.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<TLabelLine> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        lines.push_back(eq < 0 ? TLabelLine{line, QString()}
                               : TLabelLine{line.left(eq), line.mid(eq + 1)});
        if (const std::optional<TDeskLabel> l =
                ParseLabelLine(lines.back().Key, lines.back().Value)) {
            const std::optional<TDeskLabel> again =
                ParseLabelLine(LabelKeyText(*l), LabelValueText(*l));
            if (!again || again->Tag != l->Tag || again->Left != l->Left || again->Top != l->Top ||
                again->FontSize != l->FontSize || again->ColorIndex != l->ColorIndex)
                std::abort();
        }
    }
    TCommLayer comm;
    TValueScale scale;
    TDeskLabels labels(comm, scale);
    labels.LoadDeskLabels(lines, (size & 1) != 0);
    return labels.Lines().size() > lines.size();
}
