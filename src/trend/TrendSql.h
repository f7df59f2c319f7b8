#pragma once
// The recording files' format version; a file of another version is not read as this one.

#include "params/SqlStatement.h"

constexpr int TrendFormat = 1;
