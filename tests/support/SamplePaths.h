#pragma once
// Where the staged sample installation lies: the folder with Lst/ (database, settings, device
// list, series, pictures, template) and Data/. ctest passes it in the environment; benchmarks
// and tests run by hand fall back to the build's own folder.

#include <QString>

QString SampleDir();
// A file of the sample's Lst/ folder.
QString SampleLst(const QString& name);
