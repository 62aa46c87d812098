#pragma once

#include "models/user.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AppDialog;
class ProviderContainer;
class QLineEdit;
template <class T> class QFutureWatcher;

// An administrator's consent inside a dialog. For a signed-in administrator nothing is asked;
// anyone else types an administrator's user and password into the dialog, checked once per
// action (the slow hash check runs on a worker, as at sign-in).
class AdminApproval : public QObject {
    Q_OBJECT
public:
    // Adds the two fields to the dialog's body when they are needed.
    AdminApproval(AppDialog* dialog, ProviderContainer& container);
    ~AdminApproval() override;

    bool needed() const { return user_ != nullptr; }
    bool busy() const { return busy_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* passwordField() const { return password_; }

    // The keyboard's order from "Cancelar": the given fields, then the administrator's two,
    // then the confirming button.
    void setTabOrder(const QList<QWidget*>& fields);
    // Calls then(signed-in user id, authorizing administrator id) once the consent is given;
    // a wrong user or password, or an account that is not an administrator's, says so in the
    // dialog and calls nothing. Does nothing while a check runs.
    void run(std::function<void(const QString& userId, const QString& authorizerId)> then);

private:
    void finish();

    QPointer<AppDialog> dialog_;
    ProviderContainer& container_;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QFutureWatcher<std::optional<User>>* check_;
    std::function<void(const QString&, const QString&)> then_;
    QString userId_;
    bool busy_ = false;
};
