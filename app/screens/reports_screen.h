#pragma once

#include "models/debt.h"
#include "providers/reports_provider.h"
#include "services/reports_service.h"
#include "widgets/icons.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AppDialog;
class ProviderContainer;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// Everything the dashboard shows for one period, read in one go.
struct DashboardFigures {
    QVariantMap summary;
    QMap<int, double> salesByHour;
    QMap<QString, double> salesByDay;
    QList<QVariantMap> topProducts;
    // The open accounts, the largest amount owed first: the panel's first few, or all of them
    // when they were asked for; pendingTotals counts and adds up all of them.
    QList<Debt> pendingDebts;
    DebtRepository::PendingTotals pendingTotals;
    QVariantMap cashBalance;
    QVariantMap paymentStats;
    // The failure's text when the load failed; the figures are then empty.
    QString error;

    // Reads the seven results through the reports' read-only connection on the database file,
    // so it can run on a worker thread beside the window's connection. Never throws: a failure
    // is returned in error.
    // wanted() is asked before each read; once it says no, the rest is skipped (a newer load
    // has replaced this one) and the figures come back empty.
    // allDebts: every open account in pendingDebts, not only the panel's first few.
    static DashboardFigures load(ReportReader::Shared& reader, const DateRange& range, const QDateTime& now,
                                 const std::function<bool()>& wanted = {}, bool allDebts = false);
    // Only every open account and their totals (what "Ver todas" shows), through the same connection.
    static DashboardFigures loadDebts(ReportReader::Shared& reader, const QDateTime& now);
    // The accounts the collapsed panel lists.
    static constexpr qsizetype kDebtsShown = 3;

private:
    template <class Read>
    static DashboardFigures guarded(ReportReader::Shared& reader, const Read& read);
    template <class Check>
    static DashboardFigures read(DatabaseHelper& helper, const DateRange& range, const QDateTime& now,
                                 const Check& check, bool allDebts);
};
Q_DECLARE_METATYPE(DashboardFigures)

// Carries one load's figures from the worker thread back to the window's thread.
class DashboardLoadRelay : public QObject {
    Q_OBJECT
signals:
    void loaded(quint64 generation, const DashboardFigures& figures);
};

// What one export brings back from its worker: the file written, or the failure's message.
struct ExportOutcome {
    QString path;
    QString error;
};

// The administrators' dashboard: the figures of a chosen period, its charts, pending debts,
// the cash sessions, and the four report exports. The figures load on a worker thread so a
// long period never freezes the window.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ReportsScreen() override;

    QString period() const { return period_; }
    bool isLoading() const { return loading_; }
    // The figures on show; empty until a load has finished.
    const DashboardFigures& figures() const { return figures_; }
    std::optional<QDateTime> customStart() const { return customStart_; }
    std::optional<QDateTime> customEnd() const { return customEnd_; }
    bool debtsExpanded() const { return debtsExpanded_; }

    QString _getFilterLabel() const;
    // Starts a load of the current period; a newer load makes any older one's figures stale.
    void _loadData();
    // Selects a period chip other than "Custom": sets it and loads.
    void selectPeriod(const QString& period);
    // Stores the custom bounds, selects "personalizado" and loads (what "Aplicar" does).
    void applyCustomRange(const QDateTime& start, const QDateTime& end);
    // Opens "Rango Personalizado".
    AppDialog* _showDateRangePicker();
    // The bounds of the current period, as loaded and exported.
    DateRange currentRange() const;

    // Each export reads and writes on a worker through the reports' connection; the row shows
    // it busy until the notice with the path (or the red error) comes. One runs at a time: a
    // press while one runs starts nothing.
    void _exportCsv();
    void _exportPdf();
    void _exportDebtsCsv();
    void _exportDebtsPdf();
    bool isExporting() const { return exporting_; }

    static QString _formatDate(const QString& text);

    // Narrower than this, the summary cards take two rows and the debts panel moves below the
    // two charts beside it, so nothing is cut on a small screen.
    static constexpr int kNarrowBelow = 960;
    bool isNarrow() const { return narrow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrangeForWidth(bool force = false);
    void _onLoaded(quint64 generation, const DashboardFigures& figures);
    // Reads every open account on the worker, for the expanded panel.
    void loadAllDebts();
    void _onDebtsLoaded(quint64 generation, const DashboardFigures& figures);
    void showBody();
    QWidget* buildContent();
    QWidget* _buildFilterChips();
    QFrame* _buildDebtsTable();
    void refillDebtsTable();
    QFrame* _buildCashBalancePanel();
    QWidget* _cashStat(const QString& caption, double amount, bool bold, QWidget* parent);
    QPushButton* _exportButton(const QString& text, Icon icon, const char* name, void (ReportsScreen::*action)());
    void runExport(const QString& prefix, const QString& what, std::function<QString(ReportsService&)> work);
    void _onExported();
    void toggleDebts();

    ProviderContainer& container_;
    bool loading_ = true;
    QString period_ = QStringLiteral("dia");
    std::optional<QDateTime> customStart_;
    std::optional<QDateTime> customEnd_;
    bool debtsExpanded_ = false;
    bool exporting_ = false;
    QString exportPrefix_;
    QFutureWatcher<ExportOutcome>* exportWatcher_;
    QWidget* exportBusy_;
    QLabel* exportBusyLabel_;
    DashboardFigures figures_;
    quint64 generation_ = 0;
    // The newest generation, shared with the workers so superseded loads stop early.
    std::shared_ptr<std::atomic<quint64>> latest_ = std::make_shared<std::atomic<quint64>>(0);

    QLabel* periodLabel_;
    QList<QPushButton*> chips_;
    QStackedWidget* body_;
    QLabel* errorLabel_;
    QScrollArea* scroll_;
    QPointer<QWidget> content_;
    QPointer<QFrame> debtsPanel_;
    QPointer<QGridLayout> cardsGrid_;
    QPointer<QGridLayout> panelsGrid_;
    QList<QPointer<QWidget>> cards_;
    QList<QPointer<QWidget>> panels_;
    bool narrow_ = false;
};
