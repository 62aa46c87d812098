// The program the crash test kills: it works the stores the way a busy counter does (cash, card
// and credit sales of one to five lines, payments on credit accounts, restocks, withdrawals,
// closing and opening the register, voids and returns of earlier sales) on the file it is given, until it is killed or has done the
// number of operations asked for.
//
//   crash_worker <database file> <seed> [operations]
//
// Restocks are logged in the test's own table crash_restocks, in the restock's transaction, so
// the checker can account for every unit of stock. It prints "ready" once the file is open and,
// with CRASH_WORKER_REPORT_SALES set, "venta {id}" as soon as each sale is stored.
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/database/sqlite.h"
#include "core/errors.h"
#include "core/ids.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/provider_container.h"
#include "providers/sales_provider.h"
#include "repositories/debt_repository.h"
#include "repositories/product_repository.h"
#include "repositories/user_repository.h"
#include "services/correction_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

namespace {
class Counter {
public:
    Counter(ProviderContainer& c, quint32 seed)
        : c_(c), rng_(seed), report_(qEnvironmentVariableIsSet("CRASH_WORKER_REPORT_SALES")) {}

    int pick(int bound) { return int(rng_.bounded(bound)); }
    double cents(int minimum, int maximum) { return double(minimum * 100 + pick((maximum - minimum) * 100 + 1)) / 100.0; }

    void step()
    {
        CashSessionNotifier& register_ = c_.cashSessionProvider();
        if (!register_.value()) {
            register_.openSession(user().id, cents(0, 500));
            return;
        }
        const int roll = pick(100);
        if (roll < 40) sale();
        else if (roll < 45) correction();
        else if (roll < 60) payment();
        else if (roll < 80) restock();
        else if (roll < 95) withdrawal();
        else register_.closeSession();
    }

private:
    const User& user() const { return *c_.authProvider().value(); }

    void sale()
    {
        const QList<Product> products = c_.productRepositoryProvider().getAll();
        CartNotifier& cart = c_.cartByAccountProvider(0);
        cart.clear();
        const int lines = 1 + pick(5);
        for (int i = 0; i < lines; ++i) {
            if (pick(8) == 0) {
                // A free-priced line: no product row, no stock.
                cart.addProduct(Product{QStringLiteral("manual_") + newUuid(), QStringLiteral("MANUAL"),
                                        QStringLiteral("Cargo manual"), 999, 0, cents(1, 80), true});
                continue;
            }
            const Product& product = products[pick(int(products.size()))];
            for (int units = 1 + pick(3); units > 0; --units) cart.addProduct(product);
        }
        try {
            const int kind = pick(10);
            if (kind < 4) {
                reportSale(c_.salesProvider().processSale(0, QStringLiteral("efectivo")).id);
            } else if (kind < 7) {
                reportSale(c_.salesProvider().processSale(0, QStringLiteral("tarjeta")).id);
            } else {
                const QList<Debt> open = c_.debtRepositoryProvider().getPendingDebts();
                const CreditAccountChoice choice =
                    open.isEmpty() || pick(2) == 0
                        ? CreditAccountChoice::newAccount(QStringLiteral("Cliente ") + newUuid().left(8))
                        : CreditAccountChoice::existingAccount(open[pick(int(open.size()))].id);
                reportSale(c_.salesProvider().processCreditSale(0, choice).sale.id);
            }
        } catch (const AppException&) {
            // Not enough stock for the cart: the counter moves on, as a cashier would.
            cart.clear();
        }
    }

    // A void, or a return of some units of one line, of a sale stored earlier.
    void correction()
    {
        Database& db = c_.databaseHelper().database();
        const QList<Row> sales = db.query(QStringLiteral("SELECT id FROM sales WHERE anulada = 0 LIMIT 1 OFFSET ?"),
                                          {pick(50)});
        if (sales.isEmpty()) return;
        const QString saleId = sales.first().value(QStringLiteral("id")).toString();
        const CorrectionRequest request{saleId, user().id, user().id, QStringLiteral("Prueba de caída")};
        try {
            if (pick(2) == 0) {
                c_.correctionProvider().voidSale(request);
                return;
            }
            const QList<Row> lines = db.query(QStringLiteral("SELECT id, cantidad FROM sale_items WHERE id_venta = ?"),
                                              {saleId});
            const Row& line = lines[pick(int(lines.size()))];
            c_.correctionProvider().returnItems(
                request, {{line.value(QStringLiteral("id")).toString(),
                           1 + pick(int(line.value(QStringLiteral("cantidad")).toLongLong()))}});
        } catch (const AppException&) {
            // More than is left to return: refused, nothing stored.
        }
    }

    void payment()
    {
        DebtRepository& debts = c_.debtRepositoryProvider();
        const QList<Debt> open = debts.getPendingDebts();
        if (open.isEmpty()) return;
        const Debt& debt = open[pick(int(open.size()))];
        const QString method = pick(3) == 0 ? QStringLiteral("tarjeta") : QStringLiteral("efectivo");
        const double half = std::floor(debt.monto_pendiente * 50.0) / 100.0;
        if (pick(2) == 0 && half >= 0.01) debts.addAbono(debt.id, method, half);
        else debts.markAsPaid(debt.id, method);
    }

    void restock()
    {
        const QList<Product> products = c_.productRepositoryProvider().getAll();
        const Product& product = products[pick(int(products.size()))];
        const qint64 units = 1 + pick(40);
        Database& db = c_.databaseHelper().database();
        inTransaction(db, [&] {
            c_.productRepositoryProvider().updateStock(product.id, units);
            db.execute(QStringLiteral("INSERT INTO crash_restocks (id_producto, q) VALUES (?, ?)"),
                       {product.id, units});
        });
    }

    void withdrawal()
    {
        c_.cashMovementsProvider().addMovement(QStringLiteral("Proveedor"), c_.cashSessionProvider().value()->id,
                                               user().id, QStringLiteral("Pago a proveedor"), cents(1, 40));
    }

    void reportSale(const QString& id)
    {
        if (!report_) return;
        std::printf("venta %s\n", qPrintable(id));
        std::fflush(stdout);
    }

    ProviderContainer& c_;
    QRandomGenerator rng_;
    bool report_;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: crash_worker <archivo> <semilla> [operaciones]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const quint32 seed = QByteArray(argv[2]).toUInt();
    const long long operations = argc > 3 ? QByteArray(argv[3]).toLongLong() : 0;
    try {
        DatabaseHelper helper(path, InstallSettings::fromValues(QStringLiteral("clave123"), QStringLiteral("4321"),
                                                                QStringLiteral("9876"),
                                                                QFileInfo(path).absolutePath() + "/generated.txt"));
        helper.database();
        SystemClock clock;
        ProviderContainer container(helper, clock);
        const QList<User> users = container.userRepositoryProvider().getUsers();
        if (users.isEmpty()) throw AppException(QStringLiteral("the file has no users"));
        container.authProvider().set(users.first());
        Counter counter(container, seed);
        std::printf("ready\n");
        std::fflush(stdout);
        for (long long done = 0; operations == 0 || done < operations; ++done) counter.step();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash_worker: %s\n", qPrintable(errorText(e)));
        return 1;
    }
    return 0;
}
