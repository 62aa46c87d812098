// Renders every screen of the window, in a seeded state, to PNG files in the folder given on
// the command line. Runs without a display (QT_QPA_PLATFORM=offscreen is set when missing).
//   screenshots <output folder> [name filter]
#include "caxora_app.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/install_settings.h"
#include "providers/auth_provider.h"
#include "providers/provider_container.h"
#include "providers/settings_provider.h"
#include "repositories/user_repository.h"
#include "screens/employees_screen.h"
#include "screens/login_screen.h"
#include "screens/main_shell.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const char* kAdminPassword = "clave123";
const char* kCashierPassword = "4321";

// A fresh seeded database, its container and the window, at the program's size.
struct Studio {
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120))};
    std::unique_ptr<DatabaseHelper> helper;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<CaxoraApp> app;

    Studio()
    {
        helper = std::make_unique<DatabaseHelper>(
            dir.filePath(QStringLiteral("tendexa.db")),
            InstallSettings::fromValues(QString::fromLatin1(kAdminPassword), QString::fromLatin1(kCashierPassword),
                                        QStringLiteral("9876"), dir.filePath(QStringLiteral("generated.txt"))));
        helper->database();
        container = std::make_unique<ProviderContainer>(*helper, clock);
        seed();
        app = std::make_unique<CaxoraApp>(*container);
        app->setGeometry(10, 10, 1280, 720);
        app->show();
        settle();
    }
    ~Studio()
    {
        app.reset();
        container.reset();
    }

    // Data beyond the first-run rows, so lists look like a shop in use.
    void seed()
    {
        UserRepository& users = container->userRepositoryProvider();
        users.insertUser(QStringLiteral("María Fernanda López"), QStringLiteral("maria1"), QStringLiteral("cajero"),
                         QStringLiteral("mafer"));
        users.insertUser(QStringLiteral("Jorge Ramírez"), QStringLiteral("jorge1"), QStringLiteral("admin"),
                         QStringLiteral("jorge"));
        container->storeNameProvider().update(QStringLiteral("Abarrotes La Esperanza"));
    }

    static void settle(int ms = 120)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(5);
        }
    }

    LoginScreen* login() const { return qobject_cast<LoginScreen*>(app->currentScreen()); }
    MainShell* shell() const { return qobject_cast<MainShell*>(app->currentScreen()); }

    void typeLogin(const QString& usuario, const QString& password)
    {
        login()->findChild<QLineEdit*>(QStringLiteral("usuarioField"))->setText(usuario);
        login()->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(password);
        login()->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
        settle(400);
    }
    void signInAdmin() { typeLogin(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword)); }
    void signInCashier() { typeLogin(QStringLiteral("cajero"), QString::fromLatin1(kCashierPassword)); }

    // Selects the shell entry with that label; false when it is not offered.
    bool open(const QString& label)
    {
        if (!shell()) return false;
        const int index = shell()->entryLabels().indexOf(label);
        if (index < 0) return false;
        shell()->selectEntry(index);
        settle();
        return true;
    }
    template <class S>
    S* screen() const
    {
        return shell() ? qobject_cast<S*>(shell()->currentScreen()) : nullptr;
    }

    // The window as the user sees it: an open dialog is drawn centred over a dimmed window.
    QImage shot()
    {
        settle(200);
        // A notice floats over the window, above the dimming of an open dialog, as on screen.
        QPointer<Notice> notice = currentNotice(app.get());
        bool dialogOpen = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            dialogOpen = dialogOpen || (qobject_cast<QDialog*>(top) && top->isVisible());
        if (notice && dialogOpen) notice->hide();
        QImage image = app->grab().toImage();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            dialog->adjustSize();
            settle(50);
            const QPixmap pixmap = dialog->grab();
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillRect(image.rect(), QColor(0, 0, 0, 140));
            const QRectF target(QPointF((image.width() - pixmap.width()) / 2.0, (image.height() - pixmap.height()) / 2.0),
                                QSizeF(pixmap.size()));
            QPainterPath clip;
            clip.addRoundedRect(target, 14, 14);
            p.setClipPath(clip);
            p.drawPixmap(target.topLeft(), pixmap);
            p.setClipping(false);
            p.setPen(QPen(theme::color(theme::kDivider), 1));
            p.drawPath(clip);
        }
        if (notice && dialogOpen) {
            notice->show();
            QPainter p(&image);
            p.drawPixmap(notice->pos(), notice->grab());
        }
        return image;
    }
};

struct Shot {
    const char* name;
    // Brings a fresh studio into the state to capture; false when the screen is not built yet.
    std::function<bool(Studio&)> prepare;
};

QPushButton* button(QWidget* in, const char* name)
{
    return in->findChild<QPushButton*>(QString::fromLatin1(name));
}

AppDialog* dialogNamed(Studio& s, const char* name)
{
    return s.shell()->findChild<AppDialog*>(QString::fromLatin1(name));
}

// One line per screen state.
const Shot kShots[] = {
    {"login", [](Studio&) { return true; }},
    {"login_error", [](Studio& s) { s.typeLogin(QStringLiteral("admin"), QStringLiteral("mala")); return true; }},
    {"shell_employees", [](Studio& s) { s.signInAdmin(); return s.open(QStringLiteral("Empleados")); }},
    {"employee_dialog_new", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Empleados"))) return false;
         button(s.shell(), "newEmployeeButton")->click();
         s.settle();
         auto* d = dialogNamed(s, "employeeDialog");
         d->findChild<QLineEdit*>(QStringLiteral("nombreField"))->setText(QStringLiteral("Lucía Hernández"));
         d->findChild<QLineEdit*>(QStringLiteral("usuarioField"))->setText(QStringLiteral("lucia"));
         return true;
     }},
    {"employee_dialog_edit_error", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Empleados"))) return false;
         auto* screen = s.screen<EmployeesScreen>();
         const User cajero = *s.container->userRepositoryProvider().authenticate(
             QStringLiteral("cajero"), QString::fromLatin1(kCashierPassword));
         AppDialog* d = screen->_showEmployeeDialog(cajero);
         d->findChild<QLineEdit*>(QStringLiteral("usuarioField"))->setText(QStringLiteral("admin"));
         d->confirm();
         return true;
     }},
    {"employee_delete_confirm", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Empleados"))) return false;
         const User jorge = *s.container->userRepositoryProvider().authenticate(QStringLiteral("jorge"),
                                                                                QStringLiteral("jorge1"));
         s.screen<EmployeesScreen>()->_confirmDelete(jorge);
         return true;
     }},
    {"settings_card_off", [](Studio& s) { s.signInAdmin(); return s.open(QStringLiteral("Ajustes")); }},
    {"settings_card_on", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Ajustes"))) return false;
         s.shell()->currentScreen()->findChild<QAbstractButton*>(QStringLiteral("cardSwitch"))->click();
         return true;
     }},
    {"shell_collapsed", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Ajustes"))) return false;
         s.shell()->setCollapsed(true);
         return true;
     }},
    {"store_name_dialog", [](Studio& s) { s.signInAdmin(); s.shell()->_editStoreName(); return true; }},
    {"shell_cashier", [](Studio& s) { s.signInCashier(); return s.shell() != nullptr; }},
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: screenshots <output folder> [name filter]\n");
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    const QString filter = args.size() > 2 ? args.at(2) : QString();
    theme::apply(app);

    int written = 0;
    for (const Shot& shot : kShots) {
        const QString name = QString::fromLatin1(shot.name);
        if (!filter.isEmpty() && !name.contains(filter)) continue;
        Studio studio;
        if (!shot.prepare(studio)) {
            std::printf("skipped %s (screen not built)\n", shot.name);
            continue;
        }
        const QString file = out.filePath(name + QStringLiteral(".png"));
        if (!studio.shot().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
        ++written;
    }
    return written > 0 ? 0 : 1;
}
