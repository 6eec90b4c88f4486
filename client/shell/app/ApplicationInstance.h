#pragma once
// One running client per user. The first start listens on a local socket of a
// per-user name; a later start connects to it, hands over its command-line
// arguments and ends, and the first one brings its main window forward. A
// socket left behind by a crashed client is removed when nobody answers on it.
// The language selector raises a running client the same way.
//
// User-interface thread only: the server's signals arrive in its event loop.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket's name; empty gives DefaultName().
    explicit CSingleInstance(const QString& name = {}, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // "ZELKSharedActivator-<user id>".
    static QString DefaultName();

    // True when this process is now the running client. False when another
    // one answered: the arguments went to it and this start should end.
    // waitMs bounds each step of the hand-over.
    bool Start(const QStringList& arguments, int waitMs = 3000);
    bool IsPrimary() const { return m_server != nullptr; }
    QString Name() const { return m_name; }
    // Where the first instance listens (a socket path); empty before Start.
    QString ServerPath() const;

signals:
    // A later start handed over its arguments (possibly none).
    void activated(const QStringList& arguments);

private:
    void OnNewConnection();
    bool HandOver(const QStringList& arguments, int waitMs);

    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};
