#pragma once

#include "models/bulk_product.h"
#include "models/product.h"
#include "screens/inventory_list.h"
#include "widgets/scan_router.h"

#include <QWidget>

#include <functional>
#include <optional>

class AppDialog;
class ProductImportDialog;
class ProviderContainer;
class QAction;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class SyncDialog;

// "Inventario": every product, active and withdrawn, with live search, stock filters and sort
// orders; product, bulk product and restock work; the way to the phone sync.
class InventoryScreen : public QWidget, public ScanTarget {
    Q_OBJECT
public:
    // A scan typed anywhere on the screen goes into its search field.
    QLineEdit* scanField() const override { return search_; }
    explicit InventoryScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Enter in the search field: a restock code is applied; other text only refreshes the list.
    void _handleScan();
    AppDialog* _showProductDialog(const std::optional<Product>& product = std::nullopt);
    AppDialog* _confirmDelete(const Product& product);
    // "CSV Bajo stock": writes the low-stock list to the documents folder and tells where;
    // returns the path, or "" after showing the refusal.
    QString _exportLowStockCsv();
    // "CSV Catálogo": every product in the import columns, the same way.
    QString _exportCatalogCsv();
    // "Importar": asks for a CSV file, then previews and imports it (ProductImportDialog).
    void _importProducts();
    ProductImportDialog* _showImportDialog(const QString& path);
    AppDialog* _showBulkProductsDialog();
    // Over the bulk products dialog when editing from it; over the screen otherwise.
    AppDialog* _showBulkProductForm(const std::optional<BulkProduct>& bulkProduct = std::nullopt,
                                    QWidget* over = nullptr);
    SyncDialog* _showSyncDialog();

    ProductListView* listView() const { return view_; }
    ProductListModel* listModel() const { return model_; }
    QLineEdit* searchField() const { return search_; }

    // A new bulk product's id: the current milliseconds, or one more than the largest numeric
    // id already used when the clock is not past it, so an id is never reused.
    static QString nextBulkProductId(qint64 nowMs, const QList<BulkProduct>& existing);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _arrange();
    void _onInventoryChanged();
    void _applyQuery();
    void _setFilter(InventoryFilter filter);
    void _setSort(InventorySort sort);
    void _resetQuery();
    void _updateStats();
    void _updateEmptyState();
    void _onRowAction(int row, RowAction action);
    void _changeStock(const Product& product, qint64 change);
    void _toggleActive(const Product& product);
    QString _exportCsv(const std::function<QString()>& write);

    ProviderContainer& container_;
    InventoryFilter filter_ = InventoryFilter::Todos;
    InventorySort sort_ = InventorySort::Nombre;
    bool hasData_ = false;

    QList<QPushButton*> headerButtons_;
    QGridLayout* tools_;
    QWidget* chipsBox_;
    bool toolsWrapped_ = false;
    QLineEdit* search_;
    QAction* clearAction_;
    QButtonGroup* chips_;
    QPushButton* sortButton_;
    QMenu* sortMenu_;
    QStackedWidget* listStack_;
    QLabel* errorLabel_;
    QLabel* statActivos_;
    QLabel* statBajo_;
    QLabel* statSinStock_;
    QPushButton* statDesactivados_;
    QStackedWidget* rowsStack_;
    QLabel* emptyLabel_;
    ProductListModel* model_;
    ProductRowDelegate* delegate_;
    ProductListView* view_;
};
