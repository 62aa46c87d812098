#pragma once

#include "services/scale_label.h"

#include "models/debt.h"
#include "models/product.h"
#include "widgets/scan_router.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppDialog;
class CartItemWidget;
class ProductResultsModel;
class ProviderContainer;
class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// One sales account at the counter: the search and scan field, the cart with its line
// controls, the total and the checkout buttons.
class PosAccountWorkspace : public QFrame {
    Q_OBJECT
public:
    // Side by side, a workspace narrower than this shows the compact summary under the cart.
    static constexpr int kCompactBelowWidth = 620;

    enum class Action { Cobrar, Tarjeta, Fiado, Cancelar, CobroManual };

    PosAccountWorkspace(ProviderContainer& container, int account, bool sideBySide, QWidget* parent = nullptr);
    ~PosAccountWorkspace() override;
    // Expires when the workspace starts going away (before its children, its dialogs, do).
    std::weak_ptr<bool> aliveToken() const { return alive_; }

    int account() const { return account_; }
    // "Cuenta 1" or "Cuenta 2".
    QString title() const;
    QColor accent() const;
    bool isSideBySide() const { return sideBySide_; }
    void setSideBySide(bool sideBySide);
    // True while the compact summary replaces the right panel.
    bool isCompact() const { return compact_; }
    bool isProcessing() const { return processing_; }

    QLineEdit* searchField() const { return search_; }
    QListView* resultsView() const { return results_; }
    QList<Product> searchResults() const;
    bool resultsVisible() const { return resultsVisible_; }
    QString statusText() const { return status_; }
    // The button of that action in the layout shown now (null when it is not offered).
    QAbstractButton* button(Action action) const;
    // Presses the button of that action when it is offered and enabled (the function keys).
    bool trigger(Action action);
    void focusSearch();

    void _onSearchChanged(const QString& text);
    void _onBarcodeSubmitted();
    // Adds the search result at that row, as a click on it does.
    void _addResult(int row);
    AppDialog* _showChangeDialog();
    AppDialog* _showCardPaymentDialog();
    AppDialog* _showManualChargeDialog();
    AppDialog* _processFiado();
    // recibido: the cash handed over, printed on the ticket with the change.
    void _processSale(const QString& tipoPago, std::optional<double> recibido = std::nullopt);
    // "Anular venta" of the sale the last-sale notice names (F10); null when none is shown.
    AppDialog* _voidLastSale();
    QPushButton* voidLastButton() const { return voidLast_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCartSection(QWidget* host);
    void buildRightPanel(QWidget* host);
    void buildCompactSummary(QWidget* host);
    void applyLayout();
    void refreshCart();
    void refreshTotals();
    void refreshEnabling();
    void refreshCardButtons();
    void cancelSale();
    void setStatus(const QString& text);
    // After the sale's notice: offers to void that sale until the notice changes.
    void rememberSale(const QString& saleId);
    void setResults(QList<Product> results);
    // The results shown are searched again in the new list, so their stock stays true.
    void refreshResults();
    void addToCart(const Product& product);
    // A scale label read under the shop's layout: one manual-like line for its bulk product. An
    // unknown item code or a line that charges nothing is refused (AppException).
    void addScaleLabel(const QString& code, const ScaleLabel& label);
    void setProcessing(bool processing);
    // "Error: " and the failure's text without "Exception: ".
    void setStatusError(const std::exception& e);
    void applyRestock(const QString& scanned);

    ProviderContainer& container_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int account_;
    bool sideBySide_;
    bool compact_ = false;
    bool processing_ = false;
    bool resultsVisible_ = false;
    QString status_;

    QWidget* header_ = nullptr;
    QLabel* unitsLabel_ = nullptr;
    QBoxLayout* content_ = nullptr;
    QWidget* cartSection_ = nullptr;
    QWidget* rightPanel_ = nullptr;
    QWidget* compactSummary_ = nullptr;

    QLineEdit* search_ = nullptr;
    QListView* results_ = nullptr;
    ProductResultsModel* resultsModel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* voidLast_ = nullptr;
    QString lastSaleId_;
    QLabel* linesLabel_ = nullptr;
    QPushButton* manualButton_ = nullptr;
    QStackedWidget* cartStack_ = nullptr;
    QScrollArea* cartScroll_ = nullptr;
    QVBoxLayout* cartLines_ = nullptr;
    QList<CartItemWidget*> lineWidgets_;

    QLabel* totalLabel_ = nullptr;
    QLabel* productosLabel_ = nullptr;
    QLabel* articulosLabel_ = nullptr;
    QPushButton* cobrar_ = nullptr;
    QPushButton* tarjeta_ = nullptr;
    QPushButton* fiado_ = nullptr;
    QPushButton* cancelar_ = nullptr;

    QLabel* compactTotal_ = nullptr;
    QPushButton* compactCobrar_ = nullptr;
    QPushButton* compactTarjeta_ = nullptr;
    QPushButton* compactFiado_ = nullptr;
    QToolButton* compactCancelar_ = nullptr;
};

// The counter: the register's state, the second space switch and one or two workspaces.
// Ctrl+1 / Ctrl+2 focus the workspaces' fields; F5 to F8 act on the workspace that last had
// the focus; F10 voids the sale its last-sale notice names.
class PosScreen : public QWidget, public ScanTarget {
    Q_OBJECT
public:
    explicit PosScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The field of the workspace that last had the focus: where a scan goes.
    QLineEdit* scanField() const override;

    // The workspace of account 0 or 1; null for account 1 while the second space is off.
    PosAccountWorkspace* workspace(int account) const;
    // The account the function keys act on.
    int activeAccount() const { return activeAccount_; }
    QPushButton* secondSpaceButton() const { return secondSpace_; }
    // The number on the second space button's badge; empty when the badge is hidden.
    QString badgeText() const;
    QString registerStateText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshRegisterState();
    void refreshSecondSpace();
    void refreshBadge();
    void onFunctionKey(PosAccountWorkspace::Action action);
    void focusAccount(int account);
    // True while a dialog has the keyboard: the counter's keys are then the dialog's.
    bool dialogOpen() const;
    // F9: the last sale's ticket again.
    void reprintLastTicket();

    ProviderContainer& container_;
    QVBoxLayout* outer_;
    QHBoxLayout* body_;
    QLabel* stateDot_;
    QLabel* stateText_;
    QPushButton* secondSpace_;
    QLabel* badge_;
    QPointer<PosAccountWorkspace> workspaces_[2];
    int activeAccount_ = 0;
};
