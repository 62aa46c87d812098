// The sync service as the program runs it, for a network built around it by
// tests/e2e/sync_netns.sh: the machine's real interfaces, the real client policy, port 8080 on
// every IPv4 address. Prints "SYNC:{address}" (the QR code's payload), one "CHOICE:{address}" per
// address offered and "END", then serves until its standard input closes or 60 s pass.
//
//   sync_netns_server <folder for the database file>
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: sync_netns_server <carpeta>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    DatabaseHelper helper(dir.filePath(QStringLiteral("tendexa.db")),
                          InstallSettings::fromValues(QStringLiteral("clave123"), QStringLiteral("4321"),
                                                      QStringLiteral("9876"), dir.filePath(QStringLiteral("gen.txt"))));
    helper.database();
    SystemClock clock;
    SyncService service(helper, {}, clock);
    service.setConsoleSink([](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    const std::optional<QString> address = service.startServer();
    std::printf("SYNC:%s\n", address ? qPrintable(*address) : "");
    for (const QString& choice : service.addressChoices()) std::printf("CHOICE:%s\n", qPrintable(choice));
    std::printf("END\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) app.quit();
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
