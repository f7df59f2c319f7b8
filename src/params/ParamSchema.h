#pragma once
// The columns the program reads by name from the parameter records. A table without one of
// them would read as empty values (a value of 50.00 Hz saved as "5000" when its decimals are
// missing), so a database whose records lack any is not used at all.

#include "common/Result.h"

class TDbConnection;

// Fails naming the table and the first column it lacks. Tables the database does
// not have at all are left to the statements that use them, which name them when they fail.
TResult CheckParamSchema(TDbConnection& db);
