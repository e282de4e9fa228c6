/*
 * Lets a starting process hand its files to a running one over a per-user local socket. Claim
 * holds a lock file while it tries HandOver, and starts a server through Listen when nobody
 * listens. A message is a header of magic and payload size, followed by a QDataStream string list.
 * The server side collects each connection's bytes in a socket property until Decode reports them
 * complete. It then sends handover::Answer and delivers the files through OnFilesReceived on a
 * later turn of the event loop.
 */
#include "SingleInstance.h"

#include <QDataStream>
#include <QIODevice>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QVariant>

namespace vidorra {

namespace {

constexpr quint32 Magic = 0x5644524Fu;  // "VDRO"
// Two quint32 values.
constexpr int HeaderSize = 8;           // magic and payload size
constexpr int ConnectMs = 2000;
constexpr int LockWaitMs = 15000;
constexpr int IncompleteMessageMs = 5000;  // a sender that stops half-way is dropped

}  // namespace

// ---- the message ----------------------------------------------------------------------------------

QByteArray handover::Encode(const std::vector<std::string>& AFiles) {
    // The payload is serialised first so its byte size is known for the header; a 40-byte payload
    // gives a 48-byte message.
    QStringList files;
    for (const std::string& file : AFiles) files << QString::fromStdString(file);
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        // Decode sets the same stream version, so both processes read one format.
        out.setVersion(QDataStream::Qt_6_0);
        out << files;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << Magic << static_cast<quint32>(payload.size());
    message.append(payload);
    return message;
}

handover::TDecode handover::Decode(const QByteArray& AData, std::vector<std::string>& AFiles) {
    // Fewer than eight bytes cannot hold the header yet.
    if (AData.size() < HeaderSize) return TDecode::dcIncomplete;
    QDataStream header(AData.left(HeaderSize));
    quint32 magic = 0, size = 0;
    header >> magic >> size;
    // The declared size is checked before waiting for more bytes, so an oversized claim is
    // rejected at once instead of being buffered.
    if (magic != Magic || size > static_cast<quint32>(MaxPayload)) return TDecode::dcInvalid;
    // The data must match the declared length exactly: fewer bytes means wait, more means invalid,
    // so one connection carries one message.
    if (AData.size() < HeaderSize + static_cast<qsizetype>(size)) return TDecode::dcIncomplete;
    if (AData.size() > HeaderSize + static_cast<qsizetype>(size)) return TDecode::dcInvalid;
    QDataStream in(AData.mid(HeaderSize));
    in.setVersion(QDataStream::Qt_6_0);
    QStringList files;
    in >> files;
    // A read error or bytes left over inside the payload make the whole message invalid.
    if (in.status() != QDataStream::Ok || !in.atEnd()) return TDecode::dcInvalid;
    // AFiles changes only on a complete message.
    AFiles.clear();
    for (const QString& file : files) AFiles.push_back(file.toStdString());
    return TDecode::dcComplete;
}

// ---- the instance ---------------------------------------------------------------------------------

TSingleInstance::TSingleInstance(std::string AFolder, int ANoAnswerMs)
    : FFolder(std::move(AFolder)), FNoAnswerMs(ANoAnswerMs) {}

TSingleInstance::~TSingleInstance() {
    // The socket file goes with the server (QLocalServer::close removes it).
    if (FServer) FServer->close();
}

// Empty when Qt cannot determine a runtime folder; Claim then runs alone.
std::string TSingleInstance::RuntimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

std::string TSingleInstance::SocketPath() const { return FFolder + "/vidorra.socket"; }
std::string TSingleInstance::LockPath() const { return FFolder + "/vidorra.lock"; }

TSingleInstance::TRole TSingleInstance::Claim(const std::vector<std::string>& AFiles) {
    FLastError.clear();
    if (FFolder.empty()) {
        FLastError = "no runtime folder";
        return TRole::roAlone;
    }
    // The lock is held only while deciding; a lock of a process that died is taken over by QLockFile.
    // Without it (a start stuck for long holds it) the decision is made all the same.
    QLockFile lock(QString::fromStdString(LockPath()));
    lock.tryLock(LockWaitMs);
    switch (HandOver(AFiles)) {
        case THandOver::hoDelivered:
            return TRole::roHandedOver;
        case THandOver::hoNoAnswer:
            FLastError = "Vidorra runs already but does not answer";
            return TRole::roAlone;
        case THandOver::hoNobody:
            break;
    }
    return Listen() ? TRole::roFirst : TRole::roAlone;
}

TSingleInstance::THandOver TSingleInstance::HandOver(const std::vector<std::string>& AFiles) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SocketPath()));
    if (!socket.waitForConnected(ConnectMs)) {
        // No socket, or one nobody listens on any more (its process died).
        const QLocalSocket::LocalSocketError error = socket.error();
        // Not found or refused means no live server; any other failure, such as a timeout, means
        // one may be there but is not answering.
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? THandOver::hoNobody
                   : THandOver::hoNoAnswer;
    }
    socket.write(handover::Encode(AFiles));
    if (!socket.waitForBytesWritten(FNoAnswerMs)) return THandOver::hoNoAnswer;
    QByteArray answer;
    while (answer.size() < 2 && socket.waitForReadyRead(FNoAnswerMs)) answer += socket.readAll();
    return answer.startsWith(handover::Answer) ? THandOver::hoDelivered : THandOver::hoNoAnswer;
}

bool TSingleInstance::Listen() {
    const QString path = QString::fromStdString(SocketPath());
    QLocalServer::removeServer(path);  // a socket file whose process died
    FServer = new QLocalServer(this);
    // Restricts the socket to the current user.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(path)) {
        FLastError = "cannot listen on " + SocketPath() + ": " + FServer->errorString().toStdString();
        // On failure the server is deleted and FServer reset to nullptr, so the destructor skips
        // close.
        delete FServer;
        FServer = nullptr;
        return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    return true;
}

void TSingleInstance::Accept() {
    // Drains every pending connection, since one signal can stand for several.
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        // The timer is parented to the socket, so it goes away with a socket deleted earlier.
        QTimer::singleShot(IncompleteMessageMs, socket, [socket] { socket->abort(); });
        // Bytes that arrived before readyRead was connected are read right away.
        if (socket->bytesAvailable() > 0) Read(socket);
    }
}

void TSingleInstance::Read(QLocalSocket* ASocket) {
    // The "received" property keeps partial data between readyRead calls.
    QByteArray data = ASocket->property("received").toByteArray() + ASocket->readAll();
    std::vector<std::string> files;
    switch (handover::Decode(data, files)) {
        case handover::TDecode::dcIncomplete:
            ASocket->setProperty("received", data);
            return;
        case handover::TDecode::dcInvalid:
            ASocket->abort();
            return;
        case handover::TDecode::dcComplete:
            break;
    }
    ASocket->setProperty("received", QByteArray());
    ASocket->write(handover::Answer);
    ASocket->flush();
    ASocket->disconnectFromServer();
    // The starting process has its answer and exits; the files are added after that.
    QTimer::singleShot(0, this, [this, files] {
        if (OnFilesReceived) OnFilesReceived(files);
    });
}

}  // namespace vidorra
