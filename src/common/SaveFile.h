#pragma once
// Writing a whole file so that it is never lost: the new content goes into a temporary file
// beside the old one, which is renamed over it only when every byte was written. Every file
// the program writes goes through here.

#include "Result.h"

#include <QByteArray>
#include <QString>

// Writes data as the new content of fileName. On failure the old file stays as it was, no
// temporary file is left, and the message names the file and the reason ("No space left on
// device").
TResult SaveWholeFile(const QString& fileName, const QByteArray& data);
