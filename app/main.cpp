#include "main.h"

#include "caxora_app.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/single_instance.h"
#include "providers/backup_provider.h"
#include "providers/cash_provider.h"
#include "core/translations.h"
#include "providers/database_health_provider.h"
#include "providers/provider_container.h"
#include "services/backup_service.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"
#include "widgets/upgrade_progress.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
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
    // An upgrade that rebuilds stored figures can take a while on a file of many years.
    UpgradeProgressWindow progress;
    try {
        openShowingProgress(helper, progress);
    } catch (const AppException&) {
        throw;
    } catch (const std::exception& e) {
        throw AppException(databaseOpenFailure(e, helper.path()));
    }
    return helper;
}

QString databaseOpenFailure(const std::exception& e, const QString& path)
{
    // The person reads what happened and what to do; SQLite's own words go to the log.
    std::fprintf(stderr, "Caxora: %s\n", e.what());
    QString reason;
    if (auto db = dynamic_cast<const DatabaseError*>(&e)) reason = databaseFailureText(db->code(), path);
    if (reason.isEmpty()) reason = QString::fromUtf8(e.what()); // the database layer names the file
    return QStringLiteral("No se pudo abrir la base de datos.\n\n%1").arg(reason);
}

std::unique_ptr<QMessageBox> startUpMessageBox(QMessageBox::Icon icon, const QString& text)
{
    auto box = std::make_unique<QMessageBox>(icon, QStringLiteral("Caxora"), text, QMessageBox::NoButton);
    // Spanish like every other text, whatever language Qt itself was built in.
    QPushButton* ok = box->addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    return box;
}

namespace {

// How long a clean exit may wait for its backup before it stops it.
constexpr int kExitBackupMs = 45000;

int startUpFailed(const QString& message)
{
    std::fprintf(stderr, "Caxora: %s\n", qPrintable(message));
    startUpMessageBox(QMessageBox::Critical, QStringLiteral("Caxora no pudo iniciar.\n\n%1").arg(message))->exec();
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

int backupCommand(int& argc, char** argv, const QStringList& arguments)
{
    QCoreApplication app(argc, argv);
    if (arguments.size() != 2 || arguments.at(1).trimmed().isEmpty()) {
        std::fprintf(stderr, "Uso: tendexa --respaldar CARPETA\n");
        return 2;
    }
    try {
        const QString path = QDir(DatabaseHelper::documentsDirectory()).filePath(QString::fromLatin1(DatabaseHelper::kFileName));
        const QString folder = QFileInfo(arguments.at(1).trimmed()).absoluteFilePath();
        // While no Caxora has the file, this run holds it, so it can leave it as it found it.
        QLockFile lock(SingleInstance::lockFilePath(path));
        const bool alone = lock.tryLock(0);
        const bool hadLog = QFile::exists(path + QStringLiteral("-wal"));
        SystemClock clock;
        const QString file = BackupService::backUp(path, folder, clock.now());
        BackupService::removeExpired(folder);
        if (alone && !hadLog && QFile::exists(path)) {
            // Reading a file in write-ahead mode leaves its log and index beside it; closing the
            // last read-write connection takes them away, as a clean exit does.
            Database db = Database::open(path);
            db.query(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        }
        std::fprintf(stdout, "Respaldo creado: %s\n", qPrintable(QDir::toNativeSeparators(file)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Caxora: %s\n", qPrintable(errorMessage(e)));
        return 1;
    }
}

void shareOneHeap()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

int caxoraMain(int& argc, char** argv, const QStringList& arguments, const HostHooks& hooks)
{
    shareOneHeap();
    // A backup for a scheduled task: no window, an exit code and one line.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--respaldar"))
        return backupCommand(argc, argv, arguments);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Caxora"));
    // The program's own icon on the window and the taskbar (Qt's default one otherwise), and
    // the menu entry the desktop ties the window to.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/logo_sin_fondo.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("caxora"));
    installQtSpanish(app);

    // Before the file is opened: an upgrade's progress window is the first one shown.
    theme::apply(app);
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
                startUpMessageBox(QMessageBox::Information, alreadyOpen)->exec();
            return 0;
        }
        helper = &prepareDatabase();
    } catch (const std::exception& e) {
        return startUpFailed(errorMessage(e));
    }

    SystemClock clock;
    // Said on the next window after a restore (or a restore that could not be done).
    QString afterRestore;
    bool restoreFailed = false;
    // One run of the window on the open file. A restore ends the run; the next one starts on
    // the restored file, through the same start-up path.
    while (true) {
        auto containerHolder = std::make_unique<ProviderContainer>(*helper, clock);
        ProviderContainer& container = *containerHolder;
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
        BackupNotifier& backups = container.backupProvider();
        // A clean exit stops the background check, makes its backup (bounded) and folds the log
        // back into the file.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&container, &backups, helper] {
            container.databaseHealthProvider().stop();
            if (backups.pendingRestore().isEmpty()) backups.backUpAtExit(kExitBackupMs);
            helper->checkpoint();
        });
        QObject::connect(&backups, &BackupNotifier::restoreRequested, &app, [] { QCoreApplication::exit(0); });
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
        // The full check of the file waits until the window is up, then runs on its own thread,
        // and so does the day's first backup.
        QTimer::singleShot(0, &window, [&window, &container, &afterRestore, &restoreFailed] {
            window.grab();
            window.show();
            container.databaseHealthProvider().startBackgroundCheck();
            container.backupProvider().startAutomatic(container.cashSessionProvider());
            placeOnScreen(window); // now that the frame's size is known
            if (!afterRestore.isEmpty()) {
                // The window a restore rebuilds was not opened by the person: ask for the keyboard,
                // or the sign-in and the Alt shortcuts may go nowhere.
                window.raise();
                window.activateWindow();
                showNotice(&window, afterRestore, restoreFailed ? NoticeColor::Red : NoticeColor::Green);
            }
            afterRestore.clear();
        });
        const int code = app.exec();
        const QString prepared = backups.pendingRestore();
        if (prepared.isEmpty()) return code;

        // Nothing may hold the file while it is replaced: the window and every provider go, the
        // workers finish, and the connection closes.
        windowHolder.reset();
        containerHolder.reset();
        QThreadPool::globalInstance()->waitForDone();
        helper->close();
        QString aside;
        try {
            aside = BackupService::finishRestore(prepared, helper->path(), clock.now());
        } catch (const std::exception& e) {
            afterRestore = errorMessage(e);
            restoreFailed = true;
        }
        try {
            helper = &prepareDatabase();
            if (!aside.isEmpty()) {
                try {
                    BackupNotifier::keepStateOf(aside, *helper);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "Caxora: los ajustes de respaldo no pasaron al archivo restaurado: %s\n",
                                 qPrintable(errorText(e)));
                }
                afterRestore = QStringLiteral("Respaldo restaurado. La base anterior quedó en %1")
                                   .arg(QDir::toNativeSeparators(aside));
                restoreFailed = false;
            }
        } catch (const std::exception& e) {
            if (aside.isEmpty()) return startUpFailed(errorMessage(e));
            // The restored file does not open: the one set aside goes back.
            helper->close();
            try {
                BackupService::undoRestore(aside, helper->path());
                helper = &prepareDatabase();
            } catch (const std::exception& again) {
                return startUpFailed(errorMessage(again));
            }
            afterRestore = QStringLiteral("No se pudo abrir el respaldo restaurado (%1). Se volvió a la base anterior.")
                               .arg(errorMessage(e));
            restoreFailed = true;
        }
        std::fprintf(stdout, "Caxora: %s\n", qPrintable(afterRestore));
        std::fflush(stdout);
    }
}
