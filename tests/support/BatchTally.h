#pragma once
// The rows of a batch write held against what the drive holds once the run has ended: every
// row marked "OK" must have put its value into its register. A soak under a faulty line
// checks this in simulated time against the in-process drives, and for minutes against the
// drivesim program, where the registers are read back over the line.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

struct TBatchTally {
    int Ok = 0;
    int NotOk = 0;
    std::vector<uint16_t> NotOkRegisters;
    // One line for each "OK" row whose register holds another value, or could not be read.
    QStringList Mismatches;
    // The register of each of those lines, in their order.
    std::vector<uint16_t> MismatchRegisters;
};

// rows: the batch writer's rows (row 0 the headers); written: the value of each register the
// rows write; holds: what the drive holds in a register, none when it is not known.
TBatchTally TallyBatchRows(const std::vector<QStringList>& rows,
                           const std::map<uint16_t, uint16_t>& written,
                           const std::function<std::optional<uint16_t>(uint16_t reg)>& holds);
