#pragma once

#include <QString>

// A "Key: value kB" field of a file under /proc/self, in kB; -1 when missing.
long procFieldKb(const QString& file, const char* key);
// A field of /proc/self/status: "RssAnon:" the program's own pages, "RssFile:" the mapped
// files' pages (the database above all), "VmRSS:" both.
long processMemoryKb(const char* key);

// Hands the heap's free pages back to the system. A long read (a year's report, an export)
// leaves its freed memory inside the heap, where it would otherwise stay counted for good.
void returnFreedMemory();
