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

// The whole window, frame included, is 1280 x 720 at (10, 10); on a screen whose free area
// (without the task bar) is smaller it shrinks and moves to stay whole inside that area, title
// buttons included.
void placeOnScreen(QWidget& window)
{
    const QSize frameExtra = window.frameGeometry().size() - window.geometry().size();
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    QRect outer(QPoint(10, 10), QSize(1280, 720));
    if (screen) {
        const QRect free = screen->availableGeometry();
        outer.setSize(outer.size().boundedTo(free.size()));
        outer.moveLeft(qBound(free.left(), outer.left(), free.right() + 1 - outer.width()));
        outer.moveTop(qBound(free.top(), outer.top(), free.bottom() + 1 - outer.height()));
    }
    window.resize(outer.size() - frameExtra);
    window.move(outer.topLeft());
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
        windowHolder->setGeometry(10, 10, 1280, 720);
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
        placeOnScreen(window); // now that the frame's size is known
    });
    return app.exec();
}
