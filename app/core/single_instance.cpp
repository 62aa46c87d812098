#include "core/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace {
const QByteArray kActivate = QByteArrayLiteral("activar\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
constexpr int kConnectMs = 3000;
// The running program may still be opening (or upgrading) its file before it answers.
constexpr int kAnswerMs = 10000;

QString canonicalDatabasePath(const QString& databasePath)
{
    // The file may not exist yet; its folder does.
    const QFileInfo file(databasePath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return QDir(folder.isEmpty() ? file.absolutePath() : folder).filePath(file.fileName());
}
} // namespace

SingleInstance::SingleInstance(const QString& databasePath, QObject* parent)
    : QObject(parent), databasePath_(canonicalDatabasePath(databasePath)), lock_(lockFilePath(databasePath))
{
    // Held for the whole run: age alone must never make it stale (a dead owner still does).
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& databasePath)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalDatabasePath(databasePath).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("caxora-") + QString::fromLatin1(hash.left(24));
}

QString SingleInstance::lockFilePath(const QString& databasePath)
{
    return canonicalDatabasePath(databasePath) + QStringLiteral(".lock");
}

SingleInstance::Role SingleInstance::claim()
{
    if (lock_.tryLock(0)) {
        listen();
        return Role::First;
    }
    if (lock_.error() != QLockFile::LockFailedError) return Role::First;

    QLocalSocket socket;
    socket.connectToServer(serverName(databasePath_));
    if (socket.waitForConnected(kConnectMs)) {
        socket.write(kActivate);
        if (socket.waitForBytesWritten(kConnectMs) && socket.waitForReadyRead(kAnswerMs))
            ownerAnswered_ = socket.readAll().startsWith(kAnswer.trimmed());
        socket.disconnectFromServer();
    }
    return Role::Second;
}

void SingleInstance::listen()
{
    server_ = std::make_unique<QLocalServer>();
    // Only this user may ask the window to come forward.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(databasePath_);
    // A socket left by a program that died holding the (now stale) lock.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) return; // the lock still keeps a second writer away
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > 64) peer->abort();
                    return;
                }
                if (peer->readLine() == kActivate) {
                    peer->write(kAnswer);
                    peer->flush();
                    emit activationRequested();
                }
            });
        }
    });
}
