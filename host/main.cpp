#include "main.h"

#include <QString>
#include <QStringList>

int main(int argc, char** argv)
{
    // Every argument after the program name, as UTF-8 text; the entry ignores them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return caxoraMain(argc, argv, arguments);
}
