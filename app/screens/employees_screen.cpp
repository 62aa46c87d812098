/*
 * Shows the list of employees and the dialogs that create, edit and delete them. The constructor
 * puts a header with the "Nuevo Empleado" button above bodyLayout_, and rebuildBody replaces body_
 * each time the employees provider reports a change: a spinner while loading, the error text, an
 * empty message, or a scrolling list of rows. Each row's edit and delete buttons open
 * _showEmployeeDialog or _confirmDelete with a copy of that user. Those dialogs only call the
 * provider, and its changed signal rebuilds the list.
 */
#include "screens/employees_screen.h"

#include "providers/auth_provider.h"
#include "providers/provider_container.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/form_field.h"
#include "widgets/spinner.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tone for administrator rows; other roles use theme::kAccent.
const QRgb kAdminOrange = 0xFFF5A623;

// The icon-only button gets its tooltip as accessible name, since it has no text, and takes focus
// both by Tab and by click.
QToolButton* rowButton(Icon icon, const QColor& color, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, color, 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Only rol "admin" gets the admin icon and the orange tone; every other role is drawn like a
// cashier. The callbacks are connected with the row as context, so the connections end when the
// row is deleted.
QWidget* employeeRow(const User& user, QWidget* parent, const std::function<void()>& onEdit,
                     const std::function<void()>& onDelete)
{
    const bool admin = user.rol == QLatin1String("admin");
    const QRgb tone = admin ? kAdminOrange : theme::kAccent;

    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("employeeRow"));
    row->setProperty("usuario", user.usuario);
    theme::setRole(row, "card");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 14, 14, 14);
    layout->setSpacing(14);

    auto* badge = new QLabel(row);
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(iconPixmap(admin ? Icon::Admin : Icon::Person, theme::color(tone), 24));
    // The radius is half of the 44 pixel badge, which makes the tinted background a circle.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;").arg(theme::cssAlpha(tone, 45)));
    layout->addWidget(badge);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    // Long names are cut with an ellipsis so the role badge and the buttons always stay in view.
    auto* name = new ElidedLabel(user.nombre, row);
    name->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 11pt;"));
    auto* usuario = new ElidedLabel(QStringLiteral("Usuario: ") + user.usuario, row);
    theme::setRole(usuario, "subtitle");
    text->addWidget(name);
    text->addWidget(usuario);
    layout->addLayout(text, 1);

    // The chip shows the stored role in capitals, so "cajero" reads "CAJERO".
    auto* role = new QLabel(user.rol.toUpper(), row);
    role->setTextFormat(Qt::PlainText);
    role->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                       "padding: 3px 10px; font-size: 8pt; font-weight: bold;")
                            .arg(theme::css(tone), theme::cssAlpha(tone, 35), theme::cssAlpha(tone, 110)));
    // A fixed chip keeps its size while the name column, with stretch 1, shrinks and elides.
    role->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(role, 0, Qt::AlignVCenter);
    layout->addSpacing(8);

    auto* edit = rowButton(Icon::Edit, theme::color(theme::kTextMedium), QStringLiteral("Editar"), row);
    edit->setObjectName(QStringLiteral("editButton"));
    QObject::connect(edit, &QToolButton::clicked, row, onEdit);
    layout->addWidget(edit);
    auto* remove = rowButton(Icon::Delete, theme::color(theme::kRed), QStringLiteral("Eliminar"), row);
    remove->setObjectName(QStringLiteral("deleteButton"));
    QObject::connect(remove, &QToolButton::clicked, row, onDelete);
    layout->addWidget(remove);
    return row;
}

} // namespace

EmployeesScreen::EmployeesScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("employeesScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 24);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Gestión de Empleados"), this);
    theme::setRole(title, "title");
    header->addWidget(title, 1);
    auto* add = new QPushButton(makeButtonIcon(Icon::PersonAdd, Qt::white), QStringLiteral("Nuevo Empleado"), this);
    add->setObjectName(QStringLiteral("newEmployeeButton"));
    add->setIconSize(buttonIconSize());
    add->setAutoDefault(true); // Enter presses it when focused, like Space
    connect(add, &QPushButton::clicked, this, [this] { _showEmployeeDialog(); });
    header->addWidget(add);
    column->addLayout(header);

    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyLayout_, 1);

    // The first rebuild shows the provider's current state; later ones follow its changed signal.
    connect(&container_.employeesProvider(), &StateHolder::changed, this, &EmployeesScreen::rebuildBody);
    rebuildBody();
}

void EmployeesScreen::rebuildBody()
{
    // The old body is hidden at once but deleted later, so a rebuild started while one of its
    // widgets is handling an event doesn't delete that widget under it.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    const AsyncValue<QList<User>>& state = container_.employeesProvider().value();
    // Loading is checked before error, and error before empty, so only one of the four bodies is
    // built.
    if (state.isLoading()) {
        body_ = new QWidget(this);
        auto* center = new QVBoxLayout(body_);
        center->addWidget(new Spinner(body_, 36), 0, Qt::AlignCenter);
    } else if (state.hasError()) {
        body_ = new QWidget(this);
        auto* center = new QVBoxLayout(body_);
        auto* error = new QLabel(QStringLiteral("Error: ") + state.errorMessage(), body_);
        error->setObjectName(QStringLiteral("employeesError"));
        error->setWordWrap(true);
        error->setTextFormat(Qt::PlainText);
        error->setAlignment(Qt::AlignCenter);
        theme::setRole(error, "error");
        center->addWidget(error, 0, Qt::AlignCenter);
    } else if (state.value().isEmpty()) {
        body_ = new QWidget(this);
        auto* center = new QVBoxLayout(body_);
        center->addStretch(1);
        center->addWidget(iconLabel(Icon::People, theme::color(theme::kTextMuted), 64, body_), 0, Qt::AlignHCenter);
        auto* empty = new QLabel(QStringLiteral("No hay empleados registrados"), body_);
        theme::setRole(empty, "subtitle");
        center->addWidget(empty, 0, Qt::AlignHCenter);
        center->addStretch(1);
    } else {
        // widgetResizable lets the list follow the viewport's width, and the horizontal bar stays
        // off.
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus); // no invisible Tab stop; Tab brings the focused row into view
        auto* list = new QWidget(scroll);
        list->setObjectName(QStringLiteral("employeeList"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 4, 0);
        rows->setSpacing(10);
        // Each lambda holds its own copy of the user, so a row's buttons keep working with that
        // user after the provider's list changes.
        for (const User& user : state.value()) {
            rows->addWidget(employeeRow(
                user, list, [this, user] { _showEmployeeDialog(user); }, [this, user] { _confirmDelete(user); }));
        }
        // The stretch keeps the rows packed at the top when they don't fill the view.
        rows->addStretch(1);
        scroll->setWidget(list);
        body_ = scroll;
    }
    bodyLayout_->addWidget(body_);
}

// Without an employee the dialog creates one; with one it edits that user. The password field
// always starts empty, even when editing.
AppDialog* EmployeesScreen::_showEmployeeDialog(const std::optional<User>& employee)
{
    const bool editing = employee.has_value();
    auto* dialog = new AppDialog(this, editing ? QStringLiteral("Editar Empleado") : QStringLiteral("Nuevo Empleado"),
                                 editing ? QStringLiteral("Guardar") : QStringLiteral("Crear"));
    dialog->setObjectName(QStringLiteral("employeeDialog"));
    dialog->setMinimumWidth(440);

    // Fields go into the body in the order of the calls below, which is also their order on
    // screen.
    auto _formField = [dialog](const QString& label, Icon icon, const QString& name, const QString& text) {
        auto* field = new FormField(label, icon, dialog);
        field->edit()->setObjectName(name);
        field->setText(text);
        dialog->body()->addWidget(field);
        return field;
    };
    FormField* nombre = _formField(QStringLiteral("Nombre completo"), Icon::Person, QStringLiteral("nombreField"),
                                   editing ? employee->nombre : QString());
    FormField* usuario = _formField(QStringLiteral("Nombre de usuario"), Icon::Account, QStringLiteral("usuarioField"),
                                    editing ? employee->usuario : QString());
    FormField* password =
        _formField(QStringLiteral("Contraseña"), Icon::Lock, QStringLiteral("passwordField"), QString());

    auto* roleLabel = new QLabel(QStringLiteral("Rol"), dialog);
    theme::setRole(roleLabel, "fieldLabel");
    dialog->body()->addSpacing(2);
    dialog->body()->addWidget(roleLabel);
    auto* roles = new QHBoxLayout;
    roles->setSpacing(8);
    auto* group = new QButtonGroup(dialog);
    group->setExclusive(true);
    struct RoleOption {
        QString shown;
        QString stored;
        Icon icon;
    };
    const RoleOption options[] = {{QStringLiteral("Admin"), QStringLiteral("admin"), Icon::Admin},
                                  {QStringLiteral("Cajero"), QStringLiteral("cajero"), Icon::Person}};
    // Only an edited administrator starts on "admin"; new employees and any other role start on
    // "cajero".
    const QString initialRole = editing && employee->rol == QLatin1String("admin") ? QStringLiteral("admin")
                                                                                    : QStringLiteral("cajero");
    QList<QPushButton*> roleButtons;
    for (const RoleOption& option : options) {
        auto* button = new QPushButton(makeButtonIcon(option.icon, theme::color(theme::kTextMedium), 18), option.shown, dialog);
        button->setIconSize(buttonIconSize(18));
        button->setObjectName(QStringLiteral("role:") + option.stored);
        button->setProperty("rol", option.stored);
        button->setCheckable(true);
        // Unlike the header's add button, a role button is not made the default by focus, so Enter
        // does not go to it.
        button->setAutoDefault(false);
        button->setChecked(option.stored == initialRole);
        theme::setRole(button, "segment");
        group->addButton(button);
        roles->addWidget(button, 1);
        roleButtons << button;
    }
    dialog->body()->addLayout(roles);

    ProviderContainer& container = container_;
    const std::optional<User> original = employee;
    // The container is a reference to the screen's provider container, and the widget pointers are
    // the dialog's own children.
    dialog->setOnConfirm([&container, original, nombre, usuario, password, group] {
        const QString n = nombre->text().trimmed();
        const QString u = usuario->text().trimmed();
        const QString p = password->text().trimmed();
        // If no button is checked the role falls back to "cajero".
        const QString rol = group->checkedButton() ? group->checkedButton()->property("rol").toString()
                                                   : QStringLiteral("cajero");
        EmployeesNotifier& employees = container.employeesProvider();
        // A false return keeps the dialog open with no message: creating needs name, user and
        // password; editing needs only name and user.
        if (!original) {
            if (n.isEmpty() || u.isEmpty() || p.isEmpty()) return false;
            employees.addEmployee(n, u, p, rol);
        } else {
            if (n.isEmpty() || u.isEmpty()) return false;
            // The copy keeps the original's id and other fields; only name, user and role are
            // replaced, and the password text is passed alongside.
            User changed = *original;
            changed.nombre = n;
            changed.usuario = u;
            changed.rol = rol;
            employees.updateEmployee(changed, p);
        }
        return true;
    });

    // Tab runs name, user, password, Admin, Cajero, Cancel, Confirm; indexes 0 and 1 hold because
    // options has two entries.
    QWidget::setTabOrder(nombre->edit(), usuario->edit());
    QWidget::setTabOrder(usuario->edit(), password->edit());
    QWidget::setTabOrder(password->edit(), roleButtons[0]);
    QWidget::setTabOrder(roleButtons[0], roleButtons[1]);
    QWidget::setTabOrder(roleButtons[1], dialog->cancelButton());
    QWidget::setTabOrder(dialog->cancelButton(), dialog->confirmButton());
    dialog->openModal();
    // Focus is set after opening so the name field has it once the dialog shows.
    nombre->edit()->setFocus();
    return dialog;
}

AppDialog* EmployeesScreen::_confirmDelete(const User& employee)
{
    ProviderContainer& container = container_;
    // The id is copied so the delete callback does not hold a reference to the caller's User.
    const QString id = employee.id;
    AppDialog* dialog = deleteConfirmDialog(this, QStringLiteral("Eliminar Empleado"),
                                            QStringLiteral("¿Eliminar a \"%1\"?").arg(employee.nombre),
                                            [&container, id] { container.employeesProvider().deleteEmployee(id); });
    dialog->setObjectName(QStringLiteral("deleteEmployeeDialog"));
    return dialog;
}
