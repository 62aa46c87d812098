#pragma once

#include "providers/activity_recorder.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Clock;
class DatabaseHelper;
class ProductRepository;
class InventoryNotifier;
class BulkProductRepository;
class BulkProductsNotifier;
class SyncService;
class SyncServerNotifier;
class QString;
class ReportsService;
class ReportReader;
class SalesHistoryDateNotifier;
class SalesHistoryNotifier;
class SaleItemsNotifier;
class CashRepository;
class CashSessionNotifier;
class CashMovementsNotifier;
class CartNotifier;
class CartTotalValue;
template <class T> class ValueHolder;
class SalesRepository;
class SalesService;
class DebtRepository;
class UserRepository;
class AuthNotifier;
class EmployeesNotifier;
class StoreNameNotifier;
class CardPaymentEnabledNotifier;
class DatabaseHealthNotifier;
class BackupNotifier;
class PrinterSettingsNotifier;
class TicketService;
class ScaleLabelLayoutNotifier;
class CorrectionService;
class ActivityLogRepository;

// Creates every shared object (repositories, services, state holders) lazily on first use and
// keeps it for the life of the container. Screens and services reach everything through it.
// Each provider's accessor is declared here and defined beside the provider's own code.
class ProviderContainer {
public:
    ProviderContainer(DatabaseHelper& db, Clock& clock);
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    DatabaseHelper& databaseHelper() const { return db_; }
    Clock& clock() const { return clock_; }

    // Providers (accessors are added here as their parts are built).
    ProductRepository& productRepositoryProvider();
    InventoryNotifier& inventoryProvider();
    BulkProductRepository& bulkProductRepositoryProvider();
    BulkProductsNotifier& bulkProductsProvider();
    SyncService& syncServiceProvider();
    SyncServerNotifier& syncServerStateProvider();
    ReportsService& reportsProvider();
    ReportReader& reportReaderProvider();
    SalesHistoryDateNotifier& salesHistoryDateProvider();
    SalesHistoryNotifier& salesHistoryProvider();
    SaleItemsNotifier& saleItemsProvider(const QString& saleId);
    CashRepository& cashRepositoryProvider();
    CashSessionNotifier& cashSessionProvider();
    CashMovementsNotifier& cashMovementsProvider();
    CartNotifier& cartByAccountProvider(int account);
    CartTotalValue& cartTotalByAccountProvider(int account);
    ValueHolder<bool>& secondSpaceActiveProvider();
    SalesRepository& salesRepositoryProvider();
    SalesService& salesProvider();
    DebtRepository& debtRepositoryProvider();
    UserRepository& userRepositoryProvider();
    AuthNotifier& authProvider();
    EmployeesNotifier& employeesProvider();
    StoreNameNotifier& storeNameProvider();
    CardPaymentEnabledNotifier& cardPaymentEnabledProvider();
    DatabaseHealthNotifier& databaseHealthProvider();
    BackupNotifier& backupProvider();
    PrinterSettingsNotifier& printerSettingsProvider();
    TicketService& ticketProvider();
    ScaleLabelLayoutNotifier& scaleLabelLayoutProvider();
    CorrectionService& correctionProvider();
    ActivityLogRepository& activityLogProvider();
    // Writes what a state holder reports to the activity log under the signed-in user (the
    // user signing in, for a sign-in), on the writing connection, so inside the transaction of
    // the change it describes. A failed write throws, and that change rolls back with it.
    ActivityHook activityHook();

    // The object stored under key, created by make() on first use. Family providers put
    // their argument into the key.
    template <class T, class Make>
    T& provide(const std::string& key, Make&& make)
    {
        if (auto it = slots_.find(key); it != slots_.end()) return *static_cast<T*>(it->second.get());
        std::shared_ptr<T> object = make();
        T& ref = *object;
        slots_.emplace(key, object);
        order_.push_back(std::move(object));
        return ref;
    }

private:
    DatabaseHelper& db_;
    Clock& clock_;
    std::map<std::string, std::shared_ptr<void>> slots_;
    std::vector<std::shared_ptr<void>> order_; // creation order, destroyed in reverse
};
