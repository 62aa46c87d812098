#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QWidget;

// A screen that takes scans typed while the focus is elsewhere in its window names the field
// they go into (null when it has none at the moment).
class ScanTarget {
public:
    virtual ~ScanTarget() = default;
    virtual QLineEdit* scanField() const = 0;
};

// Marks a field that takes a scan as typed: keys go straight into it, its own Enter included.
void markScanField(QLineEdit* field);
bool isScanField(const QWidget* widget);

// Tells a barcode scanner from a person. A wedge scanner types a code a few milliseconds a key
// and ends it with Enter; a person rarely types two keys less than 30 ms apart. While the focus
// is anywhere but a scan field, the first keys of what may be a scan are held back: at human
// speed they are handed on a moment later, as typed; a scan goes into the scan field of the
// window's screen instead (ScanTarget), or is refused with a notice while a dialog is open, so
// it never presses a button, confirms a dialog or lands in another field.
class ScanRouter : public QObject {
    Q_OBJECT
public:
    // Keys closer than this belong to one burst.
    static constexpr int kBurstGapMs = 25;
    // Shorter bursts are a person's quick fingers, not a code.
    static constexpr int kMinScanLength = 3;

    static QString dialogRefusal() { return QStringLiteral("Termine o cancele el cobro antes de escanear"); }
    static QString noFieldNotice() { return QStringLiteral("Código escaneado ignorado: esta pantalla no lo usa"); }

    // Watches every key the application receives for widgets in the window of inWindow. target
    // gives the field a scan goes into when the focus is not in a scan field.
    ScanRouter(QWidget* inWindow, std::function<QLineEdit*()> target, QObject* parent = nullptr);
    ~ScanRouter() override;

    // The time of a key in milliseconds. By default the time the keyboard stamped on it, so a
    // busy window does not squeeze a person's keys together; keys without one (made by the
    // program itself) are never taken for a scan. Tests give a clock of their own.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    // Hands on the keys held back, as if the pause after them had passed.
    void flush();
    bool isHolding() const { return !held_.empty(); }

signals:
    // A scan was recognised and delivered to field (null when refused or dropped).
    void scanned(const QString& code, QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
    };
    bool onKey(QWidget* receiver, QKeyEvent* key);
    void hold(QWidget* receiver, QKeyEvent* key);
    void finishScan(QWidget* focus);
    qint64 timeOf(const QKeyEvent* key) const;

    QPointer<QWidget> window_;
    std::function<QLineEdit*()> target_;
    std::function<qint64()> clock_;
    std::vector<Held> held_;
    QString burst_;
    qint64 lastKeyAt_ = 0;
    bool replaying_ = false;
    bool swallowEnterRelease_ = false;
    QTimer release_;
};
