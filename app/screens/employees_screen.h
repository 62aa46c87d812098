#pragma once

#include "models/user.h"

#include <QWidget>

#include <optional>

class AppDialog;
class ProviderContainer;
class QVBoxLayout;

// The user accounts, with creation, editing and deletion. Reached only from the
// administrators' menu.
class EmployeesScreen : public QWidget {
    Q_OBJECT
public:
    explicit EmployeesScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Opens the employee dialog: for a new account, or to edit the given one.
    AppDialog* _showEmployeeDialog(const std::optional<User>& employee = std::nullopt);
    AppDialog* _confirmDelete(const User& employee);

private:
    void rebuildBody();

    ProviderContainer& container_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
};
