#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One program per database file. The first start on a file holds a lock file beside it and
// listens on a local socket named after the file; a later start on the same file finds the lock
// taken, asks the running program to come forward and goes away without opening the file.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,  // this program owns the file
        Second, // another program already has it open
    };

    explicit SingleInstance(const QString& databasePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the file, or asks its owner to come forward. A lock file that cannot be written
    // (a read-only folder) takes nothing: the database checks then tell the user why.
    Role claim();
    // True when the running program answered the request to come forward.
    bool ownerAnswered() const { return ownerAnswered_; }

    // The local socket's name for a database file: the same for every spelling of its path.
    static QString serverName(const QString& databasePath);
    static QString lockFilePath(const QString& databasePath);

signals:
    // Another start on the same file asked this one to come forward.
    void activationRequested();

private:
    void listen();

    QString databasePath_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    bool ownerAnswered_ = false;
};
