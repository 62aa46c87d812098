#include "screens/login_screen.h"

#include "core/errors.h"
#include "providers/auth_provider.h"
#include "providers/provider_container.h"
#include "repositories/user_repository.h"
#include "widgets/app_theme.h"
#include "widgets/form_field.h"
#include "widgets/spinner.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("loginScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("loginCard"));
    theme::setRole(card, "card");
    card->setFixedWidth(420);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 120));
    card->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(36, 36, 36, 32);
    column->setSpacing(0);

    auto* logo = new QLabel(card);
    logo->setPixmap(theme::logo(72));
    logo->setFixedSize(72, 72);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* title = new QLabel(QStringLiteral("Caxora"), card);
    theme::setRole(title, "title");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(6);

    auto* subtitle = new QLabel(QStringLiteral("Inicie sesión para continuar"), card);
    theme::setRole(subtitle, "subtitle");
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(28);

    usuario_ = new FormField(QStringLiteral("Usuario"), Icon::Person, card);
    usuario_->edit()->setObjectName(QStringLiteral("usuarioField"));
    column->addWidget(usuario_);
    column->addSpacing(16);

    password_ = new FormField(QStringLiteral("Contraseña"), Icon::Lock, card);
    password_->edit()->setObjectName(QStringLiteral("passwordField"));
    eye_ = password_->addTrailingButton(Icon::EyeOff, QStringLiteral("Mostrar contraseña"));
    eye_->setObjectName(QStringLiteral("passwordToggle"));
    column->addWidget(password_);

    error_ = new QLabel(card);
    error_->setObjectName(QStringLiteral("loginError"));
    theme::setRole(error_, "error");
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setContentsMargins(2, 12, 2, 0);
    error_->hide();
    column->addWidget(error_);
    column->addSpacing(24);

    button_ = new QPushButton(QStringLiteral("Iniciar Sesión"), card);
    button_->setObjectName(QStringLiteral("loginButton"));
    button_->setMinimumHeight(46);
    button_->setAutoDefault(true); // Enter on the focused button signs in too
    column->addWidget(button_);
    spinner_ = new Spinner(button_, 22, Qt::white);
    spinner_->hide();
    // Owned by this screen: if the screen goes while a check runs, its answer is dropped.
    check_ = new QFutureWatcher<Check>(this);
    connect(check_, &QFutureWatcherBase::finished, this, &LoginScreen::_applyCheck);

    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    setPasswordHidden(true);
    connect(eye_, &QToolButton::clicked, this, [this] { setPasswordHidden(!passwordHidden_); });
    connect(usuario_->edit(), &QLineEdit::returnPressed, this, &LoginScreen::_login);
    connect(password_->edit(), &QLineEdit::returnPressed, this, &LoginScreen::_login);
    connect(button_, &QPushButton::clicked, this, &LoginScreen::_login);

    setTabOrder(usuario_->edit(), password_->edit());
    setTabOrder(password_->edit(), eye_);
    setTabOrder(eye_, button_);
    setFocusProxy(usuario_->edit());
}

QString LoginScreen::errorMessage() const
{
    return error_->isHidden() ? QString() : error_->text();
}

void LoginScreen::_login()
{
    if (busy_) return;
    const QString usuario = usuario_->text().trimmed();
    const QString password = password_->text().trimmed();
    if (usuario.isEmpty() || password.isEmpty()) {
        setError(QStringLiteral("Complete todos los campos"));
        return;
    }
    setBusy(true);
    setError(QString());
    _attemptLogin(usuario, password);
}

void LoginScreen::_attemptLogin(const QString& usuario, const QString& password)
{
    // The row is read here, on the connection's own thread; only the hash check, which takes
    // a noticeable moment, runs on a worker, with copies, so the window keeps painting.
    QList<User> accounts;
    try {
        accounts = container_.userRepositoryProvider().accountsNamed(usuario);
    } catch (const std::exception& e) {
        setBusy(false);
        setError(QStringLiteral("Error: ") + errorText(e));
        return;
    }
    auto promise = std::make_shared<QPromise<Check>>();
    promise->start();
    check_->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, accounts, password] {
        Check check;
        try {
            check.user = UserRepository::matchPassword(accounts, password);
        } catch (const std::exception& e) {
            check.error = errorText(e);
        }
        promise->addResult(check);
        promise->finish();
    });
}

void LoginScreen::_applyCheck()
{
    const Check check = check_->result();
    if (!check.error.isEmpty()) {
        setBusy(false);
        setError(QStringLiteral("Error: ") + check.error);
        return;
    }
    if (check.user) {
        try {
            container_.authProvider().signIn(*check.user);
        } catch (const std::exception& e) {
            setBusy(false);
            setError(QStringLiteral("Error: ") + errorText(e));
            return;
        }
        emit signedIn();
        return;
    }
    setError(QStringLiteral("Usuario o contraseña incorrectos"));
    setBusy(false);
}

void LoginScreen::setBusy(bool busy)
{
    busy_ = busy;
    button_->setEnabled(!busy);
    button_->setText(busy ? QString() : QStringLiteral("Iniciar Sesión"));
    spinner_->move((button_->width() - spinner_->width()) / 2, (button_->height() - spinner_->height()) / 2);
    spinner_->setVisible(busy);
    if (!busy && !usuario_->edit()->hasFocus() && !password_->edit()->hasFocus()) password_->edit()->setFocus();
}

void LoginScreen::setError(const QString& message)
{
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
}

void LoginScreen::setPasswordHidden(bool hidden)
{
    passwordHidden_ = hidden;
    password_->edit()->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setIcon(makeIcon(hidden ? Icon::EyeOff : Icon::Eye, theme::color(theme::kTextMedium), 20));
    eye_->setToolTip(hidden ? QStringLiteral("Mostrar contraseña") : QStringLiteral("Ocultar contraseña"));
}
