#pragma once

#include "models/debt.h"
#include "providers/reports_provider.h"
#include "services/reports_service.h"
#include "widgets/icons.h"

#include <QDateTime>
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
    QList<Debt> pendingDebts;
    QVariantMap cashBalance;
    QVariantMap paymentStats;
    // The failure's text when the load failed; the figures are then empty.
    QString error;

    // Reads the seven results through the reports' read-only connection on the database file,
    // so it can run on a worker thread beside the window's connection. Never throws: a failure
    // is returned in error.
    // wanted() is asked before each read; once it says no, the rest is skipped (a newer load
    // has replaced this one) and the figures come back empty.
    static DashboardFigures load(ReportReader::Shared& reader, const DateRange& range, const QDateTime& now,
                                 const std::function<bool()>& wanted = {});

private:
    template <class Check>
    static DashboardFigures read(DatabaseHelper& helper, const DateRange& range, const QDateTime& now,
                                 const Check& check);
};
Q_DECLARE_METATYPE(DashboardFigures)

// Carries one load's figures from the worker thread back to the window's thread.
class DashboardLoadRelay : public QObject {
    Q_OBJECT
signals:
    void loaded(quint64 generation, const DashboardFigures& figures);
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

    void _exportCsv();
    void _exportPdf();
    void _exportDebtsCsv();
    void _exportDebtsPdf();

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
    void showBody();
    QWidget* buildContent();
    QWidget* _buildFilterChips();
    QFrame* _buildDebtsTable();
    void refillDebtsTable();
    QFrame* _buildCashBalancePanel();
    QWidget* _cashStat(const QString& caption, double amount, bool bold, QWidget* parent);
    QPushButton* _exportButton(const QString& text, Icon icon, const char* name, void (ReportsScreen::*action)());
    void runExport(const QString& prefix, const std::function<QString()>& work);
    void toggleDebts();

    ProviderContainer& container_;
    bool loading_ = true;
    QString period_ = QStringLiteral("dia");
    std::optional<QDateTime> customStart_;
    std::optional<QDateTime> customEnd_;
    bool debtsExpanded_ = false;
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
