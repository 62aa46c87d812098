/*
 * Collects an administrator's consent inside an AppDialog before an action runs. The constructor
 * adds user and password fields only when the signed-in user is not an administrator, and whether
 * they exist is what needed() reports. run() reads the named administrator accounts on the calling
 * thread, then hands the password match to the global thread pool through a QPromise that check_
 * watches. finish() runs when that future completes and calls the stored callback only for an
 * administrator match. busy_ and the disabled confirm button keep a second run() from starting
 * while a check is in flight.
 */
#include "widgets/admin_approval.h"

#include "core/errors.h"
#include "providers/auth_provider.h"
#include "providers/provider_container.h"
#include "repositories/user_repository.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

namespace {
const QString kRefused = QStringLiteral("Usuario o contraseña de administrador incorrectos");
}

AdminApproval::AdminApproval(AppDialog* dialog, ProviderContainer& container)
    : QObject(dialog), dialog_(dialog), container_(container), check_(new QFutureWatcher<std::optional<User>>(this))
{
    connect(check_, &QFutureWatcherBase::finished, this, &AdminApproval::finish);
    const std::optional<User>& user = container_.authProvider().value();
    // A signed-in administrator gets no fields, so user_ stays null and needed() is false.
    if (user && user->isAdmin()) return;
    auto* note = new QLabel(QStringLiteral("Se requiere la autorización de un administrador"), dialog);
    note->setObjectName(QStringLiteral("adminNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::css(theme::kOrange)));
    dialog->body()->addWidget(note);
    auto field = [dialog](const QString& label, const QString& name) {
        auto* caption = new QLabel(label, dialog);
        theme::setRole(caption, "fieldLabel");
        dialog->body()->addWidget(caption);
        auto* edit = new QLineEdit(dialog);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        caption->setBuddy(edit);
        dialog->body()->addWidget(edit);
        return edit;
    };
    user_ = field(QStringLiteral("Usuario administrador"), QStringLiteral("adminUser"));
    password_ = field(QStringLiteral("Contraseña"), QStringLiteral("adminPassword"));
    password_->setEchoMode(QLineEdit::Password);
}

AdminApproval::~AdminApproval()
{
    // A check still running delivers to nobody.
    check_->disconnect(this);
}

void AdminApproval::setTabOrder(const QList<QWidget*>& fields)
{
    QList<QWidget*> chain{dialog_->cancelButton()};
    chain += fields;
    // The administrator fields join the chain only when they were added; each widget is then
    // linked to the next, from "Cancelar" to the confirm button.
    if (needed()) chain << user_ << password_;
    chain << dialog_->confirmButton();
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void AdminApproval::run(std::function<void(const QString&, const QString&)> then)
{
    // dialog_ is a QPointer, so a dialog that is already destroyed stops here too.
    if (busy_ || !dialog_) return;
    const std::optional<User>& user = container_.authProvider().value();
    if (!user) {
        showNotice(dialog_, QStringLiteral("No hay usuario autenticado"), NoticeColor::Red);
        return;
    }
    if (!needed()) {
        // With no fields, the signed-in administrator authorizes themselves, so both ids are the
        // same.
        then(user->id, user->id);
        return;
    }
    const QString usuario = user_->text().trimmed();
    const QString password = password_->text();
    // Empty input gets the same refusal as a wrong password, and no hash check is started.
    if (usuario.isEmpty() || password.isEmpty()) {
        showNotice(dialog_, kRefused, NoticeColor::Red);
        return;
    }
    // Only administrators' accounts can vouch; the rows are read here, the hash checked away.
    QList<User> accounts;
    try {
        // Non-administrator accounts are dropped, so their password never matches. A repository
        // error is shown and leaves busy_ false, so the user can try again.
        for (const User& account : container_.userRepositoryProvider().accountsNamed(usuario))
            if (account.isAdmin()) accounts.append(account);
    } catch (const std::exception& e) {
        showErrorNotice(dialog_, e);
        return;
    }
    // The callback and the signed-in id wait here for finish().
    then_ = std::move(then);
    userId_ = user->id;
    busy_ = true;
    dialog_->confirmButton()->setEnabled(false);
    auto promise = std::make_shared<QPromise<std::optional<User>>>();
    promise->start();
    check_->setFuture(promise->future());
    // The worker gets copies of the accounts and the password plus the shared promise, so it never
    // touches the dialog. An exception from matchPassword becomes an empty result, which finish()
    // reports as a refusal.
    QThreadPool::globalInstance()->start([promise, accounts, password] {
        std::optional<User> match;
        try {
            match = UserRepository::matchPassword(accounts, password);
        } catch (const std::exception&) {
            match.reset();
        }
        promise->addResult(match);
        promise->finish();
    });
}

void AdminApproval::finish()
{
    busy_ = false;
    // When the dialog is gone, only busy_ is reset and nothing is called.
    if (!dialog_) return;
    dialog_->confirmButton()->setEnabled(true);
    // A future that finished without a result counts as no match.
    const std::optional<User> admin = check_->future().resultCount() ? check_->result() : std::nullopt;
    // The password is asked again for the next action.
    password_->clear();
    if (!admin || !admin->isAdmin()) {
        showNotice(dialog_, kRefused, NoticeColor::Red);
        password_->setFocus();
        return;
    }
    // then_ is moved out and cleared before the call, so a callback that closes the dialog or
    // starts another run() does not meet the old one.
    auto then = std::move(then_);
    then_ = nullptr;
    then(userId_, admin->id);
}
