/*
 * Checks sign-in, password changes, user listing and deletion against a fresh test database, which
 * each test builds as a local TestDb. Calls go either straight to the UserRepository or through
 * the AuthNotifier and EmployeesNotifier from the container. The notifier tests attach a
 * QSignalSpy to changed and count its emissions, to show whether a write reloaded the list.
 * Expected counts assume the database starts with two accounts, "admin" and "cajero".
 */
#include "test_support.h"

#include "core/database/sqlite.h"
#include "core/errors.h"
#include "providers/auth_provider.h"
#include "repositories/user_repository.h"

#include <QtTest>

#include <functional>

// Each private slot runs as one QtTest case. The _data slot feeds its matching test one row at a
// time.
class TestUsers : public QObject {
    Q_OBJECT
private slots:
    void signInIsExactAndCaseSensitive_data();
    void signInIsExactAndCaseSensitive();
    void failedLoginChangesNothing();
    void loginPropagatesDatabaseFailure();
    void emptyNewPasswordKeepsTheOldOne();
    void newPasswordReplacesTheOldOne();
    void namesSortByCharacterCode();
    void unknownIdIsDesconocido();
    void duplicateUsuarioFailsAndListIsNotReloaded();
    void usuarioDifferingOnlyInCaseIsAccepted();
    void deletingSignedInUserKeepsTheSession();
    void failedLoadBecomesErrorState();
};

// Every row goes to authenticate unchanged. The failing rows show there is no case folding, no
// trimming of blanks and no sharing of passwords between accounts.
void TestUsers::signInIsExactAndCaseSensitive_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::newRow("admin") << "admin" << TestDb::kAdminPassword << true;
    QTest::newRow("cashier") << "cajero" << TestDb::kCashierPassword << true;
    QTest::newRow("capital user name") << "Admin" << TestDb::kAdminPassword << false;
    QTest::newRow("trailing blank in user name") << "admin " << TestDb::kAdminPassword << false;
    QTest::newRow("other account's password") << "admin" << TestDb::kCashierPassword << false;
    QTest::newRow("password in capitals") << "admin" << "CLAVE123" << false;
    QTest::newRow("unknown user") << "nadie" << TestDb::kAdminPassword << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TestUsers::signInIsExactAndCaseSensitive()
{
    QFETCH(QString, usuario);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    TestDb t;
    const std::optional<User> user = t.container->userRepositoryProvider().authenticate(usuario, password);
    QCOMPARE(user.has_value(), ok);
    // On success the returned account must be the one named, not merely some account.
    if (ok) QCOMPARE(user->usuario, usuario);
}

void TestUsers::failedLoginChangesNothing()
{
    TestDb t;
    AuthNotifier& auth = t.container->authProvider();
    QVERIFY(!auth.value());
    QVERIFY(auth.login(QStringLiteral("cajero"), QString::fromLatin1(TestDb::kCashierPassword)));
    QCOMPARE(auth.value()->usuario, QStringLiteral("cajero"));

    // The spy is attached after the successful login, so it counts only what the failed attempt
    // emits.
    QSignalSpy spy(&auth, &StateHolder::changed);
    QVERIFY(!auth.login(QStringLiteral("admin"), QStringLiteral("mal")));
    QCOMPARE(spy.count(), 0);
    // A wrong password leaves the earlier session in place rather than signing the cashier out.
    QCOMPARE(auth.value()->usuario, QStringLiteral("cajero"));

    auth.logout();
    QVERIFY(!auth.value());
}

void TestUsers::loginPropagatesDatabaseFailure()
{
    TestDb t;
    // With the table gone, the lookup itself fails. login must throw DatabaseError instead of
    // reporting an ordinary refusal.
    t.db().execute(QStringLiteral("DROP TABLE users"));
    AuthNotifier& auth = t.container->authProvider();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, auth.login(QStringLiteral("admin"), QStringLiteral("x")));
    QVERIFY(!auth.value());
}

void TestUsers::emptyNewPasswordKeepsTheOldOne()
{
    TestDb t;
    UserRepository& repo = t.container->userRepositoryProvider();
    // The admin account is read back through authenticate so that its stored hash can be compared
    // later.
    User admin = *repo.authenticate(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword));
    const QString oldHash = admin.password;
    admin.nombre = QStringLiteral("Dueña");
    admin.usuario = QStringLiteral("duena");
    // An empty new password means "keep the current hash", while the name and user name are still
    // rewritten.
    t.container->employeesProvider().updateEmployee(admin, QString());

    const std::optional<User> again = repo.authenticate(QStringLiteral("duena"), QString::fromLatin1(TestDb::kAdminPassword));
    QVERIFY(again);
    QCOMPARE(again->nombre, QStringLiteral("Dueña"));
    QCOMPARE(again->password, oldHash);
    // After the rename, the old user name no longer signs in.
    QVERIFY(!repo.authenticate(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword)));
}

void TestUsers::newPasswordReplacesTheOldOne()
{
    TestDb t;
    UserRepository& repo = t.container->userRepositoryProvider();
    const User cajero = *repo.authenticate(QStringLiteral("cajero"), QString::fromLatin1(TestDb::kCashierPassword));
    repo.updateUser(cajero, QStringLiteral("nueva 9"));
    QVERIFY(!repo.authenticate(QStringLiteral("cajero"), QString::fromLatin1(TestDb::kCashierPassword)));
    const std::optional<User> again = repo.authenticate(QStringLiteral("cajero"), QStringLiteral("nueva 9"));
    QVERIFY(again);
    // The stored value is an argon2id encoded hash and does not contain the plain password.
    QVERIFY(again->password.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(!again->password.contains(QLatin1String("nueva")));
}

void TestUsers::namesSortByCharacterCode()
{
    TestDb t;
    EmployeesNotifier& employees = t.container->employeesProvider();
    // Confirms the list has already loaded before the adds, so the order checked afterwards comes
    // from reloads after each add.
    QVERIFY(employees.value().hasData());
    employees.addEmployee(QStringLiteral("beto"), QStringLiteral("beto"), QStringLiteral("p"), QStringLiteral("cajero"));
    employees.addEmployee(QStringLiteral("Zoe"), QStringLiteral("zoe"), QStringLiteral("p"), QStringLiteral("cajero"));
    employees.addEmployee(QStringLiteral("Álvaro"), QStringLiteral("alvaro"), QStringLiteral("p"), QStringLiteral("admin"));

    QStringList names;
    for (const User& u : employees.value().value()) names << u.nombre;
    // The two seeded names come first, then "Zoe" before "beto" because capitals have lower codes,
    // then "Álvaro", whose first character code is above every ASCII letter. The comparison is by
    // code, not by locale.
    QCOMPARE(names, (QStringList{"Administrador", "Cajero", "Zoe", "beto", "Álvaro"}));
}

void TestUsers::unknownIdIsDesconocido()
{
    TestDb t;
    UserRepository& repo = t.container->userRepositoryProvider();
    const User made = repo.insertUser(QStringLiteral("Luz"), QStringLiteral("p"), QStringLiteral("cajero"), QStringLiteral("luz"));
    // A new id is a 36-character string.
    QCOMPARE(made.id.size(), 36);
    QCOMPARE(repo.getUserNameById(made.id), QStringLiteral("Luz"));
    QCOMPARE(repo.getUserById(made.id)->usuario, QStringLiteral("luz"));
    repo.deleteUser(made.id);
    // Once the row is deleted, the name lookup falls back to "Desconocido" instead of failing,
    // while getUserById returns an empty optional.
    QCOMPARE(repo.getUserNameById(made.id), QStringLiteral("Desconocido"));
    QVERIFY(!repo.getUserById(made.id));
}

void TestUsers::duplicateUsuarioFailsAndListIsNotReloaded()
{
    TestDb t;
    EmployeesNotifier& employees = t.container->employeesProvider();
    employees.addEmployee(QStringLiteral("Ana"), QStringLiteral("ana"), QStringLiteral("p"), QStringLiteral("cajero"));
    QSignalSpy spy(&employees, &StateHolder::changed);
    // Returns the AppException text, or "no refusal" when nothing throws, so a write that succeeds
    // shows up as a mismatch rather than passing silently.
    const auto refusal = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const AppException& e) {
            return e.toString();
        }
        return QStringLiteral("no refusal");
    };
    const QString expected = QStringLiteral("Exception: Ya existe un empleado con ese nombre de usuario");
    // Adding, and renaming an existing account, onto a taken user name.
    QCOMPARE(refusal([&] {
                 employees.addEmployee(QStringLiteral("Otro"), QStringLiteral("admin"), QStringLiteral("p"),
                                       QStringLiteral("admin"));
             }),
             expected);
    User ana = *t.container->userRepositoryProvider().authenticate(QStringLiteral("ana"), QStringLiteral("p"));
    ana.usuario = QStringLiteral("cajero");
    QCOMPARE(refusal([&] { employees.updateEmployee(ana, QStringLiteral("nueva")); }), expected);
    // Neither refused write emitted changed. The list still holds the two seeded accounts plus
    // Ana, in the notifier and in the table alike.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(employees.value().value().size(), 3);
    QCOMPARE(t.db().query(QStringLiteral("SELECT * FROM users")).size(), 3);
    // Ana's old password still works, so the refused update changed nothing in her row.
    QVERIFY(t.container->userRepositoryProvider().authenticate(QStringLiteral("ana"), QStringLiteral("p")));

    // Other database failures keep SQLite's own text.
    try {
        t.container->userRepositoryProvider().insertUser(QStringLiteral("X"), QStringLiteral("p"),
                                                        QStringLiteral("jefe"), QStringLiteral("x"));
        QFAIL("a role outside the list was stored");
    } catch (const DatabaseError& e) {
        // Only the duplicate user name gets the translated message. This CHECK failure reaches the
        // caller with the database's own text.
        QCOMPARE(errorText(e), QStringLiteral("CHECK constraint failed: rol IN ('admin', 'cajero')"));
    }
}

void TestUsers::usuarioDifferingOnlyInCaseIsAccepted()
{
    TestDb t;
    EmployeesNotifier& employees = t.container->employeesProvider();
    // Uniqueness of the user name is case-sensitive: "Admin" is a new account next to "admin".
    employees.addEmployee(QStringLiteral("Otro"), QStringLiteral("Admin"), QStringLiteral("p"), QStringLiteral("cajero"));
    QCOMPARE(employees.value().value().size(), 3);
    QCOMPARE(t.container->userRepositoryProvider().authenticate(QStringLiteral("Admin"), QStringLiteral("p"))->nombre,
             QStringLiteral("Otro"));
}

void TestUsers::deletingSignedInUserKeepsTheSession()
{
    TestDb t;
    AuthNotifier& auth = t.container->authProvider();
    QVERIFY(auth.login(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword)));
    const User me = *auth.value();
    EmployeesNotifier& employees = t.container->employeesProvider();
    // Deleting the signed-in account removes it from the list, leaving only the cashier.
    employees.deleteEmployee(me.id);
    QCOMPARE(employees.value().value().size(), 1);
    // The session keeps its own copy of the user, which stays equal to the one taken before
    // deletion.
    QCOMPARE(*auth.value(), me);
}

void TestUsers::failedLoadBecomesErrorState()
{
    TestDb t;
    t.db().execute(QStringLiteral("DROP TABLE users"));
    EmployeesNotifier& employees = t.container->employeesProvider();
    // A load failure is caught and stored as the notifier's error state. The message still names
    // the missing table.
    QVERIFY(employees.value().hasError());
    QVERIFY(employees.value().errorMessage().contains(QLatin1String("users")));
}

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
