#pragma once

#include "repositories/debt_repository.h"
#include "services/reports_service.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DatabaseHelper;

// The reports' own read-only connection on the database file, for their worker threads. It
// stays open between loads, so looking at a period again finds the file's pages already
// mapped. One load uses it at a time; a load that finds it busy waits for its turn.
class ReportReader {
public:
    explicit ReportReader(QString path);

    class Shared;
    // What a worker keeps while it reads, so the connection outlives the screen that asked.
    std::shared_ptr<Shared> shared() const { return shared_; }

private:
    std::shared_ptr<Shared> shared_;
};

class ReportReader::Shared {
public:
    explicit Shared(QString path);
    ~Shared();
    // Calls read(helper) with the connection, opened on first use (and again after a failure).
    void read(const std::function<void(DatabaseHelper&)>& read);

private:
    DatabaseHelper& open();
    QString path_;
    std::mutex mutex_;
    std::unique_ptr<DatabaseHelper> helper_;
};
