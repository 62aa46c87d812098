#pragma once

#include "models/product.h"
#include "models/user.h"

#include <QFutureWatcher>
#include <QWidget>
#include <optional>

class FormField;
class ProviderContainer;
class QLabel;
class QPushButton;
class QToolButton;
class Spinner;

// The sign-in screen: the first screen of every start and the one shown after signing out.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    QString errorMessage() const;

signals:
    // The user is signed in; the owner replaces this screen with the shell.
    void signedIn();

private:
    // What the worker's password check found: the account, or a refusal's text.
    struct Check {
        std::optional<User> user;
        QString error;
        // The product list, read after a match when the inventory is still to be made.
        std::optional<QList<Product>> products;
    };

    void _login();
    void _applyCheck();
    void _attemptLogin(const QString& usuario, const QString& password);
    void setBusy(bool busy);
    void setError(const QString& message);
    void setPasswordHidden(bool hidden);
    // The notice that points to the generated first passwords, when the database holds its mark.
    QWidget* _passwordsNotice(QWidget* parent);
    void _openPasswordsFolder();
    void _forgetPasswordsNotice();

    ProviderContainer& container_;
    FormField* usuario_;
    FormField* password_;
    QToolButton* eye_;
    QLabel* error_;
    QPushButton* button_;
    QString passwordsFile_; // native path of the first passwords file while the notice shows
    Spinner* spinner_;
    QFutureWatcher<Check>* check_;
    bool busy_ = false;
    bool passwordHidden_ = true;
};
