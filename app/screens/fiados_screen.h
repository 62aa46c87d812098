#pragma once

#include "screens/fiados_list.h"
#include "widgets/scan_router.h"

#include <QWidget>

class AppDialog;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class QStackedWidget;
class QToolButton;

// The customer credit accounts: what each owes, filtered and searched, unfolded to the sales
// and products charged to it, with partial and full payments, corrections and deletion.
// Every signed-in user reaches it.
class FiadosScreen : public QWidget, public ScanTarget {
    Q_OBJECT
public:
    // A scan typed anywhere on the screen goes into its search field.
    QLineEdit* scanField() const override { return search_; }
    explicit FiadosScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Reads the accounts again, and the sales of every unfolded one.
    void _loadDebts();
    void _toggleDebtExpanded(const QString& debtId);
    // The dialogs, built from the account as it is now.
    AppDialog* _showAbonoDialog(const Debt& debt);
    AppDialog* _payFull(const Debt& debt);
    AppDialog* _showEditDialog(const Debt& debt);
    // An account with money owed is written off instead ("Condonar saldo").
    AppDialog* _confirmDelete(const Debt& debt);
    AppDialog* _confirmWriteOff(const Debt& debt);

    QList<Debt> _filteredDebts() const { return state_.visible(); }
    double _totalPendiente() const { return state_.totalPendiente(); }
    // "pendientes", "pagados" or "todos".
    void setFilter(const QString& filter);
    QString filter() const { return state_.filter; }
    const FiadosState& state() const { return state_; }
    // The card of a visible account as drawn; empty when it is not listed.
    DebtCard cardOf(const QString& debtId) const;
    DebtListView* listView() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateList();
    void runAction(int row, DebtAction action);
    // What happens after a payment, an edit or a deletion went through.
    void afterChange(const QString& sessionId);
    void keepKeyboardHere();

    ProviderContainer& container_;
    FiadosState state_;
    DebtListModel* model_;
    DebtListView* list_;
    QLabel* total_;
    QLineEdit* search_;
    QAction* clearSearch_;
    QList<QPushButton*> chips_;
    QStackedWidget* stack_;
    QLabel* error_;
};
