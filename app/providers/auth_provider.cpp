#include "providers/auth_provider.h"

#include "core/errors.h"
#include "providers/provider_container.h"
#include "repositories/user_repository.h"

bool AuthNotifier::login(const QString& usuario, const QString& password)
{
    std::optional<User> user = repository_.authenticate(usuario, password);
    if (!user) return false;
    set(std::move(user));
    return true;
}

void AuthNotifier::signIn(const User& user)
{
    set(user);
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
    repository_.insertUser(nombre, password, rol, usuario);
    loadEmployees();
}

void EmployeesNotifier::updateEmployee(const User& user, const QString& newPassword)
{
    repository_.updateUser(user, newPassword);
    loadEmployees();
}

void EmployeesNotifier::deleteEmployee(const QString& id)
{
    repository_.deleteUser(id);
    loadEmployees();
}

UserRepository& ProviderContainer::userRepositoryProvider()
{
    return provide<UserRepository>("userRepositoryProvider",
                                   [this] { return std::make_shared<UserRepository>(databaseHelper()); });
}

AuthNotifier& ProviderContainer::authProvider()
{
    return provide<AuthNotifier>("authProvider",
                                 [this] { return std::make_shared<AuthNotifier>(userRepositoryProvider()); });
}

EmployeesNotifier& ProviderContainer::employeesProvider()
{
    return provide<EmployeesNotifier>(
        "employeesProvider", [this] { return std::make_shared<EmployeesNotifier>(userRepositoryProvider()); });
}
