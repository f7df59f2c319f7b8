/*
 * Sorts the rows into refused and accepted ones, then looks up each accepted row's register in
 * both the expected values and the drive, reporting any disagreement.
 */
#include "BatchTally.h"

#include "paramtools/batchwrite/BatchWrite.h"

TBatchTally TallyBatchRows(const std::vector<QStringList>& rows,
                           const std::map<uint16_t, uint16_t>& written,
                           const std::function<std::optional<uint16_t>(uint16_t reg)>& holds) {
    TBatchTally tally;
    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        bool isRegister = false;
        // The address text is hexadecimal, so "0010" is register 16; text that does not parse
        // clears isRegister.
        const auto reg =
            static_cast<uint16_t>(row[TBatchWrite::ColAddress].toUInt(&isRegister, 16));
        if (!isRegister) continue; // the empty rows below the set
        if (row[TBatchWrite::ColState] != TBatchWrite::Done) {
            ++tally.NotOk;
            tally.NotOkRegisters.push_back(reg);
            continue;
        }
        // Ok counts the row before its value is compared, so a mismatched row is in both Ok and
        // Mismatches.
        ++tally.Ok;
        const auto want = written.find(reg);
        const std::optional<uint16_t> held = holds(reg);
        // A register absent from written is a mismatch whatever the drive holds.
        if (want == written.end() || !held || *held != want->second) {
            tally.MismatchRegisters.push_back(reg);
            tally.Mismatches << QStringLiteral("row %1 (%2) OK but the drive holds %3")
                                    .arg(r)
                                    .arg(row.join(u'|'))
                                    .arg(held ? QString::number(*held) : QStringLiteral("?"));
        }
    }
    return tally;
}
