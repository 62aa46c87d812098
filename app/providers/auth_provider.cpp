/*
 * Keeps the signed-in account and the employee list, both backed by the user repository, and logs
 * what they change. A sign-in is logged on its own after the state is set. Employee writes run
 * inside logged() together with their entry, and the list is read again afterwards. The container
 * attaches each notifier to the database and the activity hook inside its factory.
 */
#include "providers/auth_provider.h"

#include "core/errors.h"
#include "providers/provider_container.h"
#include "repositories/activity_log_repository.h"
#include "repositories/user_repository.h"

bool AuthNotifier::login(const QString& usuario, const QString& password)
{
    std::optional<User> user = repository_.authenticate(usuario, password);
    // A failed match leaves the current account, signed in or not, as it was, and writes no entry.
    if (!user) return false;
    set(std::move(user));
    // The entry is written after the account is set, and a failed write only prints to stderr, so
    // the sign-in stands.
    recordAlone(activity::kIngreso, QStringLiteral("Inicio de sesión de ") + value()->usuario);
    return true;
}

void AuthNotifier::signIn(const User& user)
{
    set(user);
    recordAlone(activity::kIngreso, QStringLiteral("Inicio de sesión de ") + user.usuario);
}

void AuthNotifier::logout()
{
    set(std::nullopt);
}

EmployeesNotifier::EmployeesNotifier(UserRepository& repository)
    : ValueHolder(AsyncValue<QList<User>>::loading()), repository_(repository)
{
    loadEmployees();
}

void EmployeesNotifier::loadEmployees()
{
    set(AsyncValue<QList<User>>::loading());
    try {
        set(AsyncValue<QList<User>>::data(repository_.getUsers()));
    } catch (const std::exception& e) {
        set(AsyncValue<QList<User>>::error(errorText(e)));
    }
}

void EmployeesNotifier::addEmployee(const QString& nombre, const QString& usuario, const QString& password,
                                    const QString& rol)
{
    logged([&] {
        repository_.insertUser(nombre, password, rol, usuario);
        // The entry's new value holds only the user name and role; the password never appears in
        // it.
        record(activity::kEmpleado, QStringLiteral("Empleado creado: ") + nombre, std::nullopt,
               usuario + QStringLiteral(" · ") + rol);
    });
    loadEmployees();
}

void EmployeesNotifier::updateEmployee(const User& user, const QString& newPassword)
{
    logged([&] {
        // Read inside the transaction and before the write, so the entry's before value is the
        // stored state that the update replaces.
        const std::optional<User> before = repository_.getUserById(user.id);
        repository_.updateUser(user, newPassword);
        // The password itself is never written anywhere but as its hash.
        record(activity::kEmpleado, QStringLiteral("Empleado modificado: ") + user.nombre,
               before ? std::optional<QString>(before->nombre + QStringLiteral(" · ") + before->usuario +
                                               QStringLiteral(" · ") + before->rol)
                      : std::nullopt,
               user.nombre + QStringLiteral(" · ") + user.usuario + QStringLiteral(" · ") + user.rol +
                   (newPassword.isEmpty() ? QString() : QStringLiteral(" · contraseña cambiada")));
    });
    loadEmployees();
}

void EmployeesNotifier::deleteEmployee(const QString& id)
{
    logged([&] {
        // Read before deleting, because afterwards there is nothing left to describe; an unknown
        // id writes no entry.
        const std::optional<User> before = repository_.getUserById(id);
        repository_.deleteUser(id);
        if (before)
            record(activity::kEmpleado, QStringLiteral("Empleado eliminado: ") + before->nombre,
                   before->usuario + QStringLiteral(" · ") + before->rol);
    });
    loadEmployees();
}

UserRepository& ProviderContainer::userRepositoryProvider()
{
    return provide<UserRepository>("userRepositoryProvider",
                                   [this] { return std::make_shared<UserRepository>(databaseHelper()); });
}

AuthNotifier& ProviderContainer::authProvider()
{
    return provide<AuthNotifier>("authProvider", [this] {
        auto notifier = std::make_shared<AuthNotifier>(userRepositoryProvider());
        notifier->setActivityLog(databaseHelper(), activityHook());
        return notifier;
    });
}

EmployeesNotifier& ProviderContainer::employeesProvider()
{
    return provide<EmployeesNotifier>(
        "employeesProvider", [this] {
            auto notifier = std::make_shared<EmployeesNotifier>(userRepositoryProvider());
            notifier->setActivityLog(databaseHelper(), activityHook());
            return notifier;
        });
}
