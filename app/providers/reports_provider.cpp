#include "providers/reports_provider.h"

#include "core/database/database_helper.h"
#include "providers/provider_container.h"

#include <QFileInfo>

#include <memory>

DebtRepository& ProviderContainer::debtRepositoryProvider()
{
    return provide<DebtRepository>("debtRepositoryProvider", [this] {
        return std::make_shared<DebtRepository>(databaseHelper(), clock());
    });
}

ReportsService& ProviderContainer::reportsProvider()
{
    return provide<ReportsService>("reportsProvider", [this] {
        // Exports go to the folder that holds the database file: the user's documents
        // directory for the shop's own database.
        DatabaseHelper& helper = databaseHelper();
        return std::make_shared<ReportsService>(
            *this, [&helper] { return QFileInfo(helper.path()).absolutePath(); });
    });
}
