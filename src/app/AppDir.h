#pragma once

#include <QString>
#include <QStringList>

// The program folder, with its trailing separator: DIR of "--appdir DIR" when given; the
// executable's folder when it holds Lst/ (a folder installation, as ./run lays out); for a
// program installed under a prefix (PREFIX/bin beside PREFIX/share/drivedesk/Lst), the user's
// own folder userDataDir, which gets the installed sample files it lacks on first use, so
// settings and devices are the user's and writable. Otherwise the executable's folder.
QString ResolveAppDir(const QStringList& args, const QString& executableDir,
                      const QString& userDataDir);

// Copies the files of sampleLst that the folder's Lst/ lacks, and makes Data/; files already
// there are the user's and stay. False when the folder cannot be made.
bool SeedAppDir(const QString& appDir, const QString& sampleLst);
