#pragma once

#include <QString>

// Where Lirenza keeps its files. Normally the platform folders (organisation
// and application name "Lirenza"); when the environment variable
// LIRENZA_DATA_ROOT is set, everything lives below that folder instead, which
// is how tests and demo installs keep away from the real home folder.
namespace StoragePaths
{
QString documentsDir(); // error log, "clients" box, backup file
QString appDataDir(); // prefs.sqlite
QString configDir(); // lirenza.ini (installation settings)
QString ensureDir(const QString& path);
} // namespace StoragePaths
