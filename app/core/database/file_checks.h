#pragma once

#include <QString>
#include <QStringList>

class Database;

// Start-up refusals that leave the file exactly as it was, each an AppException whose Spanish
// message names the file and says what to do.

// A folder where the file, its journal or a new file cannot be written.
void refuseUnwritableFolder(const QString& path);
// An existing file of zero bytes: a failed copy, not a new shop.
void refuseEmptyFile(const QString& path);
// A file with tables, but not the tables every version of the shop's database has: the file of
// another program. Tables added beside ours (by a tool, or a later version) are accepted.
void refuseForeignFile(Database& db, const QString& path);
// A file that can be read but not written: every sale would fail.
void refuseReadOnlyFile(Database& db, const QString& path);
// The tables every version of the shop's database has that db lacks; empty for a Caxora file.
QStringList missingCaxoraTables(Database& db);
