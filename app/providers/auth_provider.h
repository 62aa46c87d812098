#pragma once

#include "models/user.h"
#include "providers/activity_recorder.h"
#include "providers/state.h"

#include <QList>
#include <optional>

class UserRepository;

// The signed-in account, or none. Starts signed out; not persisted.
class AuthNotifier : public ValueHolder<std::optional<User>>, public ActivitySource {
    Q_OBJECT
public:
    explicit AuthNotifier(UserRepository& repository) : repository_(repository) {}

    // True and signed in when the user name and password match an account; false and
    // unchanged otherwise. Database failures propagate.
    bool login(const QString& usuario, const QString& password);
    // Signs in an account whose password the caller has already verified.
    void signIn(const User& user);
    void logout();

private:
    UserRepository& repository_;
};

// The account list of the employees screen, read again after every change made here.
class EmployeesNotifier : public ValueHolder<AsyncValue<QList<User>>>, public ActivitySource {
    Q_OBJECT
public:
    // Loads the list at once.
    explicit EmployeesNotifier(UserRepository& repository);

    void loadEmployees();
    // A failing write propagates and the list is then not reloaded.
    void addEmployee(const QString& nombre, const QString& usuario, const QString& password, const QString& rol);
    void updateEmployee(const User& user, const QString& newPassword);
    void deleteEmployee(const QString& id);

private:
    UserRepository& repository_;
};
