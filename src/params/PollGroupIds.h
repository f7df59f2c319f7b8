#pragma once
// The register addresses the poll groups of a device type are built from: the ID of every
// parameter row of the type, in FunctNo order (the order of the devices' value arrays).

#include <QString>
#include <cstdint>
#include <vector>

class TParamDb;

// Runs the query on QF1. False, with ids untouched, when the database cannot be opened
// (ISConnect has reported it) or the query fails (reported as a "Database " event message).
bool LoadPollGroupIds(TParamDb& db, const QString& devType, std::vector<uint16_t>& ids);
