/*
 * Reads kB fields from /proc files and, under glibc only, returns free heap pages to the system.
 */
#include "core/process_memory.h"

#include <QByteArray>
#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

long procFieldKb(const QString& file, const char* key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

long processMemoryKb(const char* key) { return procFieldKb(QStringLiteral("/proc/self/status"), key); }

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
