/*
 * Delivers a finished print job to a network printer, a device file or a system queue, and checks
 * printer settings. sendToPrinter starts a single deadline and hands it to the matching sender.
 * Connecting, writing and waiting for the job to finish therefore share one time budget instead of
 * each getting a fresh timeout. Every failure is thrown as an AppException with a Spanish message,
 * and all timeouts share one text. parsePrinterHost serves both validatePrinterSettings and the
 * network sender, so an address that passes validation is parsed the same way when printing.
 */
#include "services/printer_transport.h"

#include "core/errors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

AppException refusal(const QString& text)
{
    return AppException(text);
}

AppException timedOut()
{
    return refusal(QStringLiteral("La impresora no respondió a tiempo"));
}

// Connects, writes the whole job, then disconnects. A failed connect or write counts as a timeout
// when the deadline has run out or the socket itself timed out; any other failure carries the
// socket's own reason.
void sendToNetwork(const QString& address, const QByteArray& bytes, QDeadlineTimer deadline)
{
    const PrinterHost target = parsePrinterHost(address);
    QTcpSocket socket;
    socket.connectToHost(target.host, target.port);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        if (deadline.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError) throw timedOut();
        throw refusal(QStringLiteral("No se pudo conectar con la impresora (%1): %2").arg(address, socket.errorString()));
    }
    socket.write(bytes);
    // write only queues the bytes. Waiting until bytesToWrite reaches zero keeps the call from
    // returning before the socket has handed every byte on, and each wait gets only what is left
    // of the deadline.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(0, deadline.remainingTime())))) {
            if (deadline.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError) throw timedOut();
            throw refusal(QStringLiteral("La impresora cortó la conexión (%1): %2").arg(address, socket.errorString()));
        }
    }
    // Disconnecting lets the queued data go out before the socket closes. The wait for the close
    // is bounded by the rest of the deadline, and its outcome does not change the result.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(int(qMax<qint64>(0, deadline.remainingTime())));
}

void sendToDevice(const QString& path, const QByteArray& bytes, QDeadlineTimer deadline)
{
    const QString shown = QDir::toNativeSeparators(path);
#ifdef Q_OS_WIN
    // Windows printer ports (LPT1, USB001 shares) take a plain write.
    QFile device(path);
    // ExistingOnly makes the open fail rather than create a file at a mistyped path. Append keeps
    // WriteOnly from also truncating.
    if (!device.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
        throw refusal(QStringLiteral("No se pudo abrir la impresora %1: %2").arg(shown, device.errorString()));
    if (device.write(bytes) != bytes.size() || !device.flush())
        throw refusal(QStringLiteral("No se pudo escribir en la impresora %1: %2").arg(shown, device.errorString()));
    // This branch never looks at the deadline, so the write blocks for as long as the port takes.
    Q_UNUSED(deadline);
#else
    // Non-blocking, so a printer that stops taking bytes is given up at the deadline instead of
    // holding the printing thread; never created, so a mistyped path makes no file.
    const QByteArray native = QFile::encodeName(path);
    // With no O_CREAT a missing path simply fails to open. O_NOCTTY stops a terminal device from
    // becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, because building the message could change it.
        const int error = errno;
        throw refusal(QStringLiteral("No se pudo abrir la impresora %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(error))));
    }
    // Closes the descriptor on every way out of the function, including each throw below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // A failing fstat or a directory ends the job before any byte is written.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
        throw refusal(QStringLiteral("%1 no es una impresora").arg(shown));
    qsizetype done = 0;
    // A write may take only part of the buffer, and done records how far it got, so each retry
    // starts where the last one stopped. For example, if the first write of a 500-byte job takes
    // 300 bytes, the next one sends the remaining 200 from offset 300.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        const int error = errno;
        // An interrupted write is retried at once. A zero return, EAGAIN or EWOULDBLOCK falls
        // through to waiting for room.
        if (n < 0 && error == EINTR) continue;
        if (n < 0 && error != EAGAIN && error != EWOULDBLOCK)
            throw refusal(QStringLiteral("No se pudo escribir en la impresora %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(error))));
        if (deadline.hasExpired()) throw timedOut();
        pollfd waitFor{fd, POLLOUT, 0};
        // poll sleeps until the device can take more bytes or the rest of the deadline has passed,
        // and a result of 0 means the printer took nothing in time. A negative result, such as an
        // interrupted poll, goes back to the write.
        const int ready = ::poll(&waitFor, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready == 0) throw timedOut();
        // An error or hang-up on the descriptor means the device no longer accepts data.
        if (ready > 0 && (waitFor.revents & (POLLERR | POLLHUP)))
            throw refusal(QStringLiteral("La impresora %1 no acepta datos").arg(shown));
    }
#endif
}

void sendToQueue(const QString& queue, const QByteArray& bytes, QDeadlineTimer deadline)
{
    // lp is searched for on PATH; without it no queue can be used.
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        throw refusal(QStringLiteral("No se encontró el sistema de impresión (lp) para la cola %1").arg(queue));
    QProcess process;
    // An argument list, never a shell: the queue's name is only ever one argument. lp reads
    // the job from its standard input.
    process.start(lp, {QStringLiteral("-d"), queue, QStringLiteral("-o"), QStringLiteral("raw")});
    if (!process.waitForStarted(int(qMax<qint64>(0, deadline.remainingTime()))))
        throw refusal(QStringLiteral("No se pudo iniciar lp: %1").arg(process.errorString()));
    process.write(bytes);
    // Closing standard input marks the end of the job. Without it, lp would keep waiting for more
    // input until the deadline ran out.
    process.closeWriteChannel();
    if (!process.waitForFinished(int(qMax<qint64>(0, deadline.remainingTime())))) {
        // An lp that runs late is killed and given a second to finish, so it does not outlive the
        // call.
        process.kill();
        process.waitForFinished(1000);
        throw timedOut();
    }
    // A crash or a nonzero exit counts as a refusal, and lp's trimmed standard error, when there
    // is any, becomes the reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        throw refusal(QStringLiteral("La cola %1 rechazó el ticket: %2").arg(queue, said.isEmpty() ? QStringLiteral("lp falló") : said));
    }
}

} // namespace

// Accepts three shapes: a bracketed IPv6 address with an optional port, a bare IPv6 address with
// no port, or a name or IPv4 address with at most one colon before the port. "impresora:9100"
// gives host "impresora" and port 9100, while "[fe80::1]" gives "fe80::1" and the default port.
PrinterHost parsePrinterHost(const QString& address)
{
    const QString text = address.trimmed();
    const AppException bad(QStringLiteral("Dirección de impresora no válida: use IP o nombre, y puerto opcional (ej. 192.168.1.50:9100)"));
    PrinterHost result;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) { // [IPv6]:port
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) throw bad;
        result.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) throw bad;
            portText = rest.mid(1);
        }
        if (QHostAddress(result.host).protocol() != QAbstractSocket::IPv6Protocol) throw bad;
    } else if (text.count(QLatin1Char(':')) > 1) { // a bare IPv6 address
        result.host = text;
        if (QHostAddress(result.host).isNull()) throw bad;
    } else {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        result.host = colon < 0 ? text : text.left(colon);
        if (colon >= 0) portText = text.mid(colon + 1);
        // Dot-separated labels made of letters and digits, with hyphens only inside a label; a
        // dotted IPv4 address also matches. Spaces, underscores, an empty label and a trailing dot
        // are refused.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
        if (!name.match(result.host).hasMatch()) throw bad;
    }
    if (result.host.isEmpty()) throw bad;
    // portText stays null when no port was written, which keeps kDefaultPrinterPort.
    if (!portText.isNull()) {
        // One to five digits are required before the range check, so "+80" and "9100x" are refused
        // instead of half-read. "0" and "70000" pass the digit check and fail the range check.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!digits.match(portText).hasMatch()) throw bad;
        const uint port = portText.toUInt();
        if (port < 1 || port > 65535) throw AppException(QStringLiteral("Puerto de impresora no válido (1 a 65535)"));
        result.port = quint16(port);
    }
    return result;
}

void validatePrinterSettings(const PrinterSettings& s)
{
    if (s.columnas != 32 && s.columnas != 48)
        throw AppException(QStringLiteral("Ancho de papel no válido: 32 (58 mm) o 48 (80 mm) columnas"));
    const QString address = s.direccion.trimmed();
    switch (s.kind) {
    case PrinterSettings::Kind::Ninguna:
        break;
    case PrinterSettings::Kind::Red:
        // Called only for the refusal it can throw; the parsed host is not kept.
        parsePrinterHost(address);
        break;
    case PrinterSettings::Kind::Dispositivo:
        // A NUL character would cut the path short once it reaches the C open call.
        if (address.isEmpty() || !QDir::isAbsolutePath(address) || address.contains(QChar(0)))
            throw AppException(QStringLiteral("Indique la ruta completa del dispositivo (ej. /dev/usb/lp0)"));
        break;
    case PrinterSettings::Kind::Cola: {
        // The names a print system gives its queues; a leading "-" would be read as an option.
        static const QRegularExpression queue(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.@-]{0,126}$"));
        if (!queue.match(address).hasMatch())
            throw AppException(QStringLiteral("Nombre de cola no válido: letras, números, \"_\", \".\", \"-\" o \"@\""));
        break;
    }
    // Only the PDF folder is checked here; direccion plays no part in this kind.
    case PrinterSettings::Kind::Pdf:
        if (s.carpetaPdf.trimmed().isEmpty() || !QDir::isAbsolutePath(s.carpetaPdf.trimmed()))
            throw AppException(QStringLiteral("Indique la carpeta completa para los tickets en PDF"));
        break;
    }
}

void sendToPrinter(const PrinterSettings& settings, const QByteArray& bytes, int timeoutMs)
{
    // The deadline starts before any connect, open or process start, so timeoutMs bounds the whole
    // delivery.
    const QDeadlineTimer deadline(timeoutMs);
    const QString address = settings.direccion.trimmed();
    switch (settings.kind) {
    case PrinterSettings::Kind::Red:
        sendToNetwork(address, bytes, deadline);
        return;
    case PrinterSettings::Kind::Dispositivo:
        sendToDevice(address, bytes, deadline);
        return;
    case PrinterSettings::Kind::Cola:
        sendToQueue(address, bytes, deadline);
        return;
    case PrinterSettings::Kind::Ninguna:
    // These kinds have no printer to send to and fall through to the refusal below.
    case PrinterSettings::Kind::Pdf:
        break;
    }
    throw AppException(QStringLiteral("No hay impresora configurada"));
}
