// Loads 20,000 generated products into the inventory screen (offscreen) and prints the median
// times of the first paint, one refilter (a keystroke in the search field) and one stock "+".
//   bench_inventory [products] [runs]
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/database/sqlite.h"
#include "core/install_settings.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "repositories/product_repository.h"
#include "screens/inventory_screen.h"
#include "widgets/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <time.h>
#include <vector>

namespace {

// Takes the vector by value, so sorting never reorders the caller's data. For an even count it
// returns the upper middle: with 4 values, index 2, the third smallest. An empty vector gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double threadCpuMs()
{
    timespec ts{};
    // CPU time used by the calling thread only, so time spent on other threads does not count.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds become milliseconds, e.g. 1 s and 500000000 ns give 1500 ms.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall time of the work; its CPU time on this thread is added to cpu (a busy machine stretches
// the wall time, not the CPU time).
std::vector<double>* cpuSink = nullptr;
double timeMs(const std::function<void()>& work)
{
    const double cpu0 = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    work();
    const double wall = double(timer.nsecsElapsed()) / 1e6;
    // CPU time is recorded only while a Figure has set the sink, so a bare timeMs call just
    // returns wall time.
    if (cpuSink) cpuSink->push_back(threadCpuMs() - cpu0);
    return wall;
}

// Holds one wall and one CPU sample per run for a single measured step. median turns each series
// into the printed figure.
struct Figure {
    std::vector<double> wall;
    std::vector<double> cpu;
    void time(const std::function<void()>& work)
    {
        // The sink points at this figure only for the duration of one call and is cleared
        // afterwards, so samples never land in another figure.
        cpuSink = &cpu;
        wall.push_back(timeMs(work));
        cpuSink = nullptr;
    }
};

void generate(Database& db, int count)
{
    static const char* kinds[] = {"Arroz", "Frijol", "Aceite", "Azúcar", "Café", "Galletas", "Jabón", "Leche",
                                  "Refresco", "Atún", "Sopa", "Cereal", "Chiles", "Salsa", "Papel", "Detergente"};
    static const char* brands[] = {"La Costeña", "Verde Valle", "Nestlé", "Bimbo", "Del Fuerte", "Great Value",
                                   "Herdez", "Lala", "Sabritas", "Gamesa", "Zote", "Roma"};
    // The fixed seed makes every run of the tool generate the same catalogue.
    std::mt19937 random(42);
    // All inserts share one transaction rather than committing row by row.
    inTransaction(db, [&] {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1 %2 %3g #%4")
                                     .arg(QString::fromUtf8(kinds[random() % 16]), QString::fromUtf8(brands[random() % 12]))
                                     .arg(100 + int(random() % 900))
                                     .arg(i);
            // Stock ranges from -5 to 54, so some products start below zero.
            const qint64 stock = qint64(random() % 60) - 5;
            // The purchase price runs from 0.00 to 199.99, and the sale price is set 30% above it.
            const double buy = double(random() % 20000) / 100.0;
            db.execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                      "precio_venta, activo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("bench-%1").arg(i), QStringLiteral("750%1").arg(1000000 + i), name, stock, buy,
                        buy * 1.3, random() % 20 == 0 ? 0 : 1});
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the tool runs without a display, while still honouring
    // a platform the caller set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::apply(app);
    // A non-numeric argument makes atoi return 0, which is raised to 1, so there is always at
    // least one product and one run.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 9;

    QTemporaryDir dir;
    DatabaseHelper helper(dir.filePath(QStringLiteral("tendexa.db")),
                          InstallSettings::fromValues(QStringLiteral("clave123"), QStringLiteral("4321"),
                                                      QStringLiteral("9876"), dir.filePath(QStringLiteral("gen.txt"))));
    // Rows are written before the container exists, so the first load already sees the whole
    // catalogue.
    generate(helper.database(), count);
    SystemClock clock;
    ProviderContainer container(helper, clock);

    Figure load, modelLoad, firstPaint, refilter, refilterBack, stockPlus;
    for (int run = 0; run < runs; ++run) {
        load.time([&] { container.inventoryProvider().loadProducts(); });

        // The list model alone: lower-cased keys, statistics, filter and order for 20,000 rows.
        modelLoad.time([&] {
            ProductListModel model;
            model.setProducts(container.inventoryProvider().value().value());
        });

        // A fresh window and screen each run means every first paint includes construction, not
        // just a repaint.
        QWidget window;
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        InventoryScreen* screen = nullptr;
        // Building the screen over the loaded list, laying it out and painting the window once.
        firstPaint.time([&] {
            screen = new InventoryScreen(container, &window);
            layout->addWidget(screen);
            window.show();
            window.repaint();
        });
        // Pending events are handled outside any timed step, so they do not inflate the next
        // measurement.
        QApplication::processEvents();

        // One keystroke: the whole list filtered again and the rows painted.
        refilter.time([&] {
            screen->searchField()->setText(QStringLiteral("caf"));
            screen->listView()->viewport()->repaint();
        });
        refilterBack.time([&] {
            screen->searchField()->setText(QString());
            screen->listView()->viewport()->repaint();
        });

        // "+" on a row: the store's relative update, the notifier's reload, one row repainted.
        const Product first = screen->listModel()->productAt(0);
        stockPlus.time([&] {
            // Each run adds 1 more to the same product, so its stock grows by one per run.
            container.inventoryProvider().updateStock(first.id, 1);
            screen->listView()->viewport()->repaint();
        });
    }
    std::printf("products: %d, runs: %d (medians, wall / CPU of the GUI thread)\n", count, runs);
    const auto line = [](const char* what, const Figure& f) {
        std::printf("%-44s %8.2f ms / %8.2f ms\n", what, median(f.wall), median(f.cpu));
    };
    line("reload of the list from the file (store):", load);
    line("list model fed the whole list:", modelLoad);
    line("first paint of the screen:", firstPaint);
    line("refilter, one keystroke (\"caf\"):", refilter);
    line("refilter back to the whole list:", refilterBack);
    line("stock +1 (update, reload, one row):", stockPlus);
    return 0;
}
