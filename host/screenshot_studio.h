// The screenshot tool's shared part: a seeded studio (database, container, window) and the
// registry of shots. Each screen's shots live in their own shots_*.cpp file.
#pragma once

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
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>



inline const char* kAdminPassword = "clave123";
inline const char* kCashierPassword = "4321";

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
        // CAXORA_SHOT_SIZE=1024x700 renders the screens as a small screen shows them.
        const QStringList size = qEnvironmentVariable("CAXORA_SHOT_SIZE", QStringLiteral("1280x720")).split(QLatin1Char('x'));
        app->setGeometry(10, 10, size.value(0).toInt(), size.value(1).toInt());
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
        // The password check runs on a worker and takes longer on a busy machine.
        for (int i = 0; i < 100 && !shell(); ++i) settle(100);
        settle(300);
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

    // The window exactly as it shows: open dialogs and notices are part of it.
    QImage shot()
    {
        settle(200);
        return app->grab().toImage();
    }
};

struct Shot {
    const char* name;
    // Brings a fresh studio into the state to capture; false when the screen is not built yet.
    std::function<bool(Studio&)> prepare;
};

inline QPushButton* button(QWidget* in, const char* name)
{
    return in->findChild<QPushButton*>(QString::fromLatin1(name));
}

// An open dialog by its object name; dialogs live in the window's dialog layer, not under the
// screen that opened them.
inline AppDialog* dialogNamed(Studio&, const char* name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<AppDialog*>(w); dialog && dialog->objectName() == QLatin1String(name)
            && dialog->isVisible())
            return dialog;
    return nullptr;
}


// Every registered shot, in registration order within a file.
std::vector<Shot>& shotRegistry();

// Registers shots from a file's static initialiser: static ShotList shots{{...}};
struct ShotList {
    ShotList(std::initializer_list<Shot> shots)
    {
        for (const Shot& shot : shots) shotRegistry().push_back(shot);
    }
};
