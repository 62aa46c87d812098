/*
 * Sign-in screen: a centred card with user and password fields, a show/hide toggle, an error line
 * and a button that carries a spinner, plus a notice pointing at the initial-passwords file when a
 * setting records one. _login checks the fields, marks the screen busy and hands over to
 * _attemptLogin, which reads the matching accounts on the calling thread, may start a product
 * preload, and runs the password match on the global thread pool through a promise watched by
 * check_. When that future finishes, _applyCheck shows the error or signs the user in and emits
 * signedIn. busy_ blocks a second attempt while one is running.
 */
#include "screens/login_screen.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/auth_provider.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "providers/reports_provider.h"
#include "providers/settings_provider.h"
#include "repositories/product_repository.h"
#include "repositories/user_repository.h"
#include "widgets/app_theme.h"
#include "widgets/form_field.h"
#include "widgets/spinner.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QUrl>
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
    // A child of the button, so it draws over it; setBusy centres it each time it is shown.
    spinner_ = new Spinner(button_, 22, Qt::white);
    spinner_->hide();
    // Owned by this screen: if the screen goes while a check runs, its answer is dropped.
    check_ = new QFutureWatcher<Check>(this);
    connect(check_, &QFutureWatcherBase::finished, this, &LoginScreen::_applyCheck);

    outer->addWidget(card, 0, Qt::AlignHCenter);
    // Also fills passwordsFile_, which _applyCheck later reads to decide whether to drop the
    // notice's mark.
    QWidget* notice = _passwordsNotice(this);
    if (notice) {
        // Centred by stretches, not by an alignment flag: a widget placed with one loses the
        // height its wrapped lines need.
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(notice);
        row->addStretch(1);
        outer->addSpacing(16);
        outer->addLayout(row);
    }
    outer->addStretch(1);

    // Must come after eye_ exists, so the echo mode, icon and tooltip all start in the hidden
    // state.
    setPasswordHidden(true);
    connect(eye_, &QToolButton::clicked, this, [this] { setPasswordHidden(!passwordHidden_); });
    connect(usuario_->edit(), &QLineEdit::returnPressed, this, &LoginScreen::_login);
    connect(password_->edit(), &QLineEdit::returnPressed, this, &LoginScreen::_login);
    connect(button_, &QPushButton::clicked, this, &LoginScreen::_login);

    setTabOrder(usuario_->edit(), password_->edit());
    setTabOrder(password_->edit(), eye_);
    setTabOrder(eye_, button_);
    // The folder button exists only when the notice was built, so only then does the tab chain
    // reach it.
    if (auto* open = findChild<QPushButton*>(QStringLiteral("openPasswordsFolder"))) setTabOrder(button_, open);
    // Giving focus to the screen puts the cursor in the user field.
    setFocusProxy(usuario_->edit());
}

QWidget* LoginScreen::_passwordsNotice(QWidget* parent)
{
    // A database that cannot be read here fails at sign-in with its own message; the notice
    // simply stays away.
    try {
        const QVariant mark = readSetting(container_.databaseHelper(), QString::fromLatin1(DatabaseHelper::kPasswordsNoticeKey));
        if (mark.isValid()) passwordsFile_ = mark.toString();
    } catch (const std::exception&) {
    }
    // A missing setting or an empty value builds nothing, and the constructor then adds no notice
    // row.
    if (passwordsFile_.isEmpty()) return nullptr;

    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("passwordsNotice"));
    theme::setRole(panel, "card");
    panel->setFixedWidth(420);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(6);

    // The button beside the heading keeps the notice short enough for a 720-pixel-high window.
    auto* top = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Contraseñas iniciales"), panel);
    theme::setRole(heading, "heading");
    top->addWidget(heading, 1);
    auto* open = new QPushButton(QStringLiteral("Abrir carpeta"), panel);
    open->setObjectName(QStringLiteral("openPasswordsFolder"));
    theme::setRole(open, "secondary");
    top->addWidget(open);
    column->addLayout(top);
    auto addLine = [panel, column](const QString& text, const char* role) {
        auto* label = new QLabel(text, panel);
        if (role) theme::setRole(label, role);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        column->addWidget(label);
        return label;
    };
    addLine(QStringLiteral("Las contraseñas de los primeros usuarios están en este archivo, "
                           "que solo su usuario del equipo puede leer:"),
            "subtitle");
    QLabel* path = addLine(passwordsFile_, nullptr);
    path->setObjectName(QStringLiteral("passwordsFile"));
    // Selectable so the path can be copied by hand when the folder cannot be opened.
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addLine(QStringLiteral("Entre como administrador y cámbielas en Empleados; "
                           "este aviso se va después de ese primer ingreso."),
            "caption");
    connect(open, &QPushButton::clicked, this, &LoginScreen::_openPasswordsFolder);
    return panel;
}

void LoginScreen::_openPasswordsFolder()
{
    // Separators are normalised first so QFileInfo can split a path stored with backslashes;
    // absolutePath then gives its folder, e.g. "C:\data\pw.txt" gives "C:/data".
    const QString folder = QFileInfo(QDir::fromNativeSeparators(passwordsFile_)).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        setError(QStringLiteral("No se pudo abrir la carpeta %1").arg(QDir::toNativeSeparators(folder)));
}

// Reached only from _applyCheck, after an administrator has signed in while passwordsFile_ is set.
void LoginScreen::_forgetPasswordsNotice()
{
    // The administrator is in and can change the passwords now. Should the mark not be removed
    // (a file refused for writing), the notice shows again: harmless, and no reason to keep the
    // administrator out.
    try {
        container_.databaseHelper().database().execute(QStringLiteral("DELETE FROM settings WHERE key = ?"),
                                                       {QString::fromLatin1(DatabaseHelper::kPasswordsNoticeKey)});
    } catch (const std::exception&) {
    }
}

QString LoginScreen::errorMessage() const
{
    // An empty result means no error is showing, whatever text the hidden label still holds.
    return error_->isHidden() ? QString() : error_->text();
}

void LoginScreen::_login()
{
    // Enter in either field and the button all lead here, so this drops repeats while a check is
    // running.
    if (busy_) return;
    const QString usuario = usuario_->text().trimmed();
    // Trimmed like the user name, so a password of only spaces counts as empty.
    const QString password = password_->text().trimmed();
    if (usuario.isEmpty() || password.isEmpty()) {
        setError(QStringLiteral("Complete todos los campos"));
        return;
    }
    setBusy(true);
    // Clears any earlier message only once the attempt really starts.
    setError(QString());
    _attemptLogin(usuario, password);
}

void LoginScreen::_attemptLogin(const QString& usuario, const QString& password)
{
    // The row is read here, on the connection's own thread; only the hash check, which takes
    // a noticeable moment, runs on a worker, with copies, so the window keeps painting.
    QList<User> accounts;
    try {
        // The accounts are read here and copied into the worker, which then needs no database
        // access to check the password.
        accounts = container_.userRepositoryProvider().accountsNamed(usuario);
    } catch (const std::exception& e) {
        // On a read failure no worker is started, so the screen must leave the busy state here.
        setBusy(false);
        setError(QStringLiteral("Error: ") + errorText(e));
        return;
    }
    // The first sign-in also reads the product list there, for the first screen.
    std::shared_ptr<ReportReader::Shared> reader;
    try {
        ProductPreload& preload = productPreload(container_);
        // Only before the inventory has been made; otherwise reader stays null and the worker
        // reads no products.
        if (!preload.inventoryMade) {
            preload.begin(container_.databaseHelper().database());
            reader = container_.reportReaderProvider().shared();
        }
    } catch (const std::exception&) {
        // The list is then read when the inventory is made, as before.
    }
    // Held by a shared pointer because the worker lambda keeps it alive after this method returns;
    // check_ then calls _applyCheck on this thread when it finishes.
    auto promise = std::make_shared<QPromise<Check>>();
    promise->start();
    check_->setFuture(promise->future());
    // Everything is captured by value and this is not captured, so the worker touches no widget.
    QThreadPool::globalInstance()->start([promise, accounts, password, reader] {
        Check check;
        try {
            check.user = UserRepository::matchPassword(accounts, password);
        } catch (const std::exception& e) {
            check.error = errorText(e);
        }
        // Products are read only for a matched user with a preload started; a failed read clears
        // them, so _applyCheck skips the preload.
        if (check.user && reader) {
            try {
                reader->read([&check](DatabaseHelper& helper) { check.products = ProductRepository(helper).getAll(); });
            } catch (const std::exception&) {
                check.products.reset();
            }
        }
        // A result is always added, even after an error, so check_->result() in _applyCheck always
        // has one.
        promise->addResult(check);
        promise->finish();
    });
}

void LoginScreen::_applyCheck()
{
    const Check check = check_->result();
    // An error wins over everything else in the check.
    if (!check.error.isEmpty()) {
        setBusy(false);
        setError(QStringLiteral("Error: ") + check.error);
        return;
    }
    if (check.user) {
        try {
            // The list read on the worker becomes the inventory now, before anything is written
            // (the sign-in itself is logged), if nothing was written since it was read.
            if (ProductPreload& preload = productPreload(container_);
                check.products && !preload.inventoryMade && preload.unchanged(container_.databaseHelper().database())) {
                preload.products = std::move(check.products);
                container_.inventoryProvider();
            }
            // Signing in comes before the notice mark is removed, so if signIn throws the mark
            // stays and the error is shown.
            container_.authProvider().signIn(*check.user);
            if (check.user->isAdmin() && !passwordsFile_.isEmpty()) _forgetPasswordsNotice();
        } catch (const std::exception& e) {
            setBusy(false);
            setError(QStringLiteral("Error: ") + errorText(e));
            return;
        }
        emit signedIn();
        return;
    }
    // Neither an error nor a user means the password did not match; both fields keep their text
    // for another try.
    setError(QStringLiteral("Usuario o contraseña incorrectos"));
    setBusy(false);
}

void LoginScreen::setBusy(bool busy)
{
    busy_ = busy;
    button_->setEnabled(!busy);
    button_->setText(busy ? QString() : QStringLiteral("Iniciar Sesión"));
    // Centred in the button's current size, e.g. a 300×46 button and a 22×22 spinner put it at
    // (139, 12).
    spinner_->move((button_->width() - spinner_->width()) / 2, (button_->height() - spinner_->height()) / 2);
    spinner_->setVisible(busy);
    // After an attempt, focus goes to the password field unless the user is already in one of the
    // fields.
    if (!busy && !usuario_->edit()->hasFocus() && !password_->edit()->hasFocus()) password_->edit()->setFocus();
}

void LoginScreen::setError(const QString& message)
{
    error_->setText(message);
    // An empty message hides the label, which is how setError(QString()) clears it.
    error_->setVisible(!message.isEmpty());
}

void LoginScreen::setPasswordHidden(bool hidden)
{
    // passwordHidden_ is what the eye button's click flips, so the field, icon and tooltip always
    // change together.
    passwordHidden_ = hidden;
    password_->edit()->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setIcon(makeIcon(hidden ? Icon::EyeOff : Icon::Eye, theme::color(theme::kTextMedium), 20));
    eye_->setToolTip(hidden ? QStringLiteral("Mostrar contraseña") : QStringLiteral("Ocultar contraseña"));
}
