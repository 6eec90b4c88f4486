#include "client/shell/app/ApplicationInstance.h"

#include <unistd.h>

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// A hand-over is a short argument list; anything larger is not from a client.
constexpr qint64 kMaxHandOver = 256 * 1024;
constexpr quint32 kMagic = 0x5A454C4B;  // "ZELK"

}  // namespace

CSingleInstance::CSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? DefaultName() : name) {}

CSingleInstance::~CSingleInstance() = default;

QString CSingleInstance::DefaultName() { return QStringLiteral("ZELKSharedActivator-%1").arg(uint(getuid())); }

QString CSingleInstance::ServerPath() const { return m_server ? m_server->fullServerName() : QString(); }

bool CSingleInstance::HandOver(const QStringList& arguments, int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(waitMs)) return false;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << arguments;
    }
    socket.write(bytes);
    socket.flush();
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(waitMs)) break;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(waitMs);
    // The running client answered; even a hand-over cut short means it exists.
    return true;
}

bool CSingleInstance::Start(const QStringList& arguments, int waitMs) {
    if (m_server) return true;
    if (HandOver(arguments, waitMs)) return false;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        // Nobody answered on the name: a socket left by a client that ended
        // without cleaning up. Remove it and listen again.
        QLocalServer::removeServer(m_name);
        if (!server->listen(m_name)) {
            // Another start won the race meanwhile: hand over to it.
            if (HandOver(arguments, waitMs)) return false;
            return true;  // run alone rather than not at all
        }
    }
    connect(server.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    m_server = std::move(server);
    return true;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxHandOver) socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            socket->deleteLater();
            if (buffer->size() > kMaxHandOver) return;
            QDataStream in(*buffer);
            in.setVersion(QDataStream::Qt_6_0);
            quint32 magic = 0;
            QStringList arguments;
            in >> magic >> arguments;
            if (in.status() != QDataStream::Ok || magic != kMagic) arguments.clear();
            emit activated(arguments);
        });
    }
}
