#include "main.h"

#include "caxora_app.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/single_instance.h"
#include "core/translations.h"
#include "providers/database_health_provider.h"
#include "providers/provider_container.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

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

namespace {

int startUpFailed(const QString& message)
{
    std::fprintf(stderr, "Caxora: %s\n", qPrintable(message));
    QMessageBox::critical(nullptr, QStringLiteral("Caxora"), QStringLiteral("Caxora no pudo iniciar.\n\n%1").arg(message));
    return 1;
}

// The window opens whole inside the screen's free area (without the task bar): 1280 x 720 where
// that fits, less on a smaller screen, centred.
void placeOnScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(1280, 720);
        return;
    }
    // Room for what the window manager adds around it: the title bar and the borders.
    const QRect inside = screen->availableGeometry().adjusted(8, 32, -8, -8);
    QRect r(QPoint(), QSize(1280, 720).boundedTo(inside.size()));
    r.moveCenter(inside.center());
    window.setGeometry(r);
}

} // namespace

int caxoraMain(int& argc, char** argv, const QStringList& arguments, const HostHooks& hooks)
{
    Q_UNUSED(arguments);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Caxora"));
    installQtSpanish(app);

    const QString alreadyOpen = QStringLiteral("Caxora ya está abierto");
    DatabaseHelper* helper = nullptr;
    std::unique_ptr<SingleInstance> single;
    try {
        // Before the file is opened for writing: a second start on the same file writes nothing.
        single = std::make_unique<SingleInstance>(DatabaseHelper::instance().path());
        if (single->claim() == SingleInstance::Role::Second) {
            std::fprintf(stderr, "Caxora: %s\n", qPrintable(alreadyOpen));
            // The running window says so itself when it could be asked to come forward.
            if (!single->ownerAnswered())
                QMessageBox::information(nullptr, QStringLiteral("Caxora"), alreadyOpen);
            return 0;
        }
        helper = &prepareDatabase();
    } catch (const std::exception& e) {
        return startUpFailed(errorMessage(e));
    }

    SystemClock clock;
    ProviderContainer container(*helper, clock);
    theme::apply(app);
    // A failure while the first screen is built ends the program like any start-up failure,
    // never with a hidden window left running.
    std::unique_ptr<CaxoraApp> windowHolder;
    try {
        windowHolder = std::make_unique<CaxoraApp>(container);
        placeOnScreen(*windowHolder);
        if (hooks.windowCreated) {
            windowHolder->winId();
            hooks.windowCreated(*windowHolder);
        }
    } catch (const std::exception& e) {
        return startUpFailed(errorMessage(e));
    }
    CaxoraApp& window = *windowHolder;
    // A clean exit stops the background check and folds the log back into the file.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&container, helper] {
        container.databaseHealthProvider().stop();
        helper->checkpoint();
    });
    QObject::connect(single.get(), &SingleInstance::activationRequested, &window, [&window, alreadyOpen] {
        std::fprintf(stdout, "Caxora: se pidió abrirlo otra vez; la ventana pasa al frente.\n");
        std::fflush(stdout);
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
        showNotice(&window, alreadyOpen);
    });
    // Kept hidden until its first frame has been drawn, so it never appears empty or unstyled.
    // The full check of the file waits until the window is up, then runs on its own thread.
    QTimer::singleShot(0, &window, [&window, &container] {
        window.grab();
        window.show();
        container.databaseHealthProvider().startBackgroundCheck();
        // The origin and size are those of the whole window, frame included.
        const QRect frame = window.frameGeometry();
        const QRect client = window.geometry();
        window.resize(1280 - (frame.width() - client.width()), 720 - (frame.height() - client.height()));
        window.move(10, 10);
    });
    return app.exec();
}
