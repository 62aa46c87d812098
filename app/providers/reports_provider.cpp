#include "providers/reports_provider.h"

#include "core/database/database_helper.h"
#include "core/process_memory.h"
#include "providers/provider_container.h"

#include <QElapsedTimer>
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

ReportReader::ReportReader(QString path) : shared_(std::make_shared<Shared>(std::move(path))) {}

ReportReader::Shared::Shared(QString path) : path_(std::move(path)) {}

ReportReader::Shared::~Shared() = default;

void ReportReader::Shared::read(const std::function<void(DatabaseHelper&)>& read)
{
    // A year's read frees far more than it keeps; once the connection is released, that
    // memory goes back to the system rather than staying with the window. Handing it back
    // costs milliseconds, so a short read (a day's figures) keeps the little it freed.
    struct GiveBack {
        QElapsedTimer took;
        GiveBack() { took.start(); }
        ~GiveBack()
        {
            if (took.elapsed() >= 50) returnFreedMemory();
        }
    } giveBack;
    std::lock_guard lock(mutex_);
    try {
        read(open());
    } catch (const std::exception&) {
        // A connection that failed is not trusted for the next load.
        helper_.reset();
        throw;
    }
}

DatabaseHelper& ReportReader::Shared::open()
{
    if (!helper_) {
        Database connection = Database::openReadOnly(path_);
        // A year of lines is read in one pass; mapping the file spares a read call per page.
        // The map is read-only.
        connection.executeScript(QStringLiteral("PRAGMA mmap_size = 2147418112"));
        helper_ = std::make_unique<DatabaseHelper>(path_, std::move(connection));
    }
    return *helper_;
}

ReportReader& ProviderContainer::reportReaderProvider()
{
    return provide<ReportReader>("reportReaderProvider", [this] {
        return std::make_shared<ReportReader>(databaseHelper().path());
    });
}
