#include "main.h"

#include "caxora_app.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/provider_container.h"
#include "widgets/app_theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

DatabaseHelper& prepareDatabase()
{
    try {
        Database probe = Database::open(QStringLiteral(":memory:"));
        probe.close();
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("No se pudo usar SQLite: %1").arg(QString::fromUtf8(e.what())));
    }
    DatabaseHelper& helper = DatabaseHelper::instance();
    try {
        helper.database();
    } catch (const AppException&) {
        throw;
    } catch (const std::exception& e) {
        // The database layer's message already names the file.
        throw AppException(QStringLiteral("No se pudo abrir la base de datos.\n\n%1").arg(QString::fromUtf8(e.what())));
    }
    return helper;
}

int caxoraMain(int& argc, char** argv, const QStringList& arguments)
{
    Q_UNUSED(arguments);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Caxora"));

    DatabaseHelper* helper = nullptr;
    try {
        helper = &prepareDatabase();
    } catch (const std::exception& e) {
        const QString message = errorMessage(e);
        std::fprintf(stderr, "Caxora: %s\n", qPrintable(message));
        QMessageBox::critical(nullptr, QStringLiteral("Caxora"),
                              QStringLiteral("Caxora no pudo iniciar.\n\n%1").arg(message));
        return 1;
    }

    SystemClock clock;
    ProviderContainer container(*helper, clock);
    theme::apply(app);
    CaxoraApp window(container);
    // Kept hidden until its first frame has been drawn, so it never appears empty or unstyled.
    window.setGeometry(10, 10, 1280, 720);
    QTimer::singleShot(0, &window, [&window] {
        window.grab();
        window.show();
        // The origin and size are those of the whole window, frame included.
        const QRect frame = window.frameGeometry();
        const QRect client = window.geometry();
        window.resize(1280 - (frame.width() - client.width()), 720 - (frame.height() - client.height()));
        window.move(10, 10);
    });
    return app.exec();
}
