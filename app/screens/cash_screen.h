#pragma once

#include <QPointer>
#include <QWidget>

class AppDialog;
struct CashClosingSummary;
class ProviderContainer;
class MovementList;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The cash register: opening a session, its takings, withdrawals of money and closing with a
// summary. Every signed-in user reaches it.
class CashScreen : public QWidget {
    Q_OBJECT
public:
    explicit CashScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void _openSession();
    void _addWithdrawal();
    // Asks for confirmation; on yes closes the session and shows its summary.
    AppDialog* _closeSession();
    AppDialog* _showSummary(const CashClosingSummary& summary);

private:
    QWidget* _buildOpenSessionCard();
    QWidget* _buildSessionPage();
    QWidget* _buildSessionInfoCard();
    QWidget* _buildWithdrawalForm();
    QWidget* _buildMovementsList();
    QWidget* _balanceChip(const QString& caption, bool emphasised, QWidget* parent);

    // Follows the open session: shows the matching page and focuses its first field.
    void onSessionChanged();
    void onMovementsChanged();
    // Reads the session's totals again and updates the chips.
    void refreshTotals();
    void focusFirstField();
    void doClose();

    ProviderContainer& container_;
    QStackedWidget* pages_;
    QWidget* openPage_;
    QWidget* sessionPage_;
    QLineEdit* openingAmount_;
    QPushButton* openButton_;
    QLabel* openedAt_;
    QPushButton* closeButton_;
    QLineEdit* withdrawalAmount_;
    QLineEdit* withdrawalReason_;
    QPlainTextEdit* withdrawalDescription_;
    QPushButton* withdrawButton_;
    MovementList* movements_;
    QString loadedSessionId_; // the session whose movements this screen has asked for
};
