/*
 * Takes one client at a time through the handshake and then answers its requests. onConnection
 * greets a new socket with op 0, and onMessage either closes it with a code or marks it identified
 * and sends op 2; after that, op 6 requests get op 7 answers. The paths share client_ and
 * identified_: whatever is sent goes to client_, and is dropped silently when there is none.
 * Everything is driven by Qt signals, so the event loop must run for a client to get anywhere.
 */
#include "tests/linux/obs/FakeObs.h"

#include <QHostAddress>
#include <QJsonDocument>

namespace ondrala::linux_obs::testing {

FakeObs::FakeObs(std::optional<Authentication> authentication)
    : authentication_(std::move(authentication)),
      server_(QStringLiteral("fake obs"), QWebSocketServer::NonSecureMode) {
    // OBS echoes this subprotocol when the client asks for it.
    server_.setSupportedSubprotocols({QStringLiteral("obswebsocket.json")});
    QObject::connect(&server_, &QWebSocketServer::newConnection, &server_,
                     [this] { onConnection(); });
}

FakeObs::~FakeObs() {
    shutDown();
}

bool FakeObs::listen(quint16 port) {
    if (!server_.listen(QHostAddress::LocalHost, port))
        return false;
    // Read back from the server because a requested port of 0 is replaced by the one the system
    // chose.
    port_ = server_.serverPort();
    return true;
}

void FakeObs::shutDown() {
    // Closing the server only ends the listening; a client already taken keeps its connection
    // until it is dropped.
    server_.close();
    dropClient();
}

void FakeObs::onConnection() {
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        // One client at a time, as in the tests.
        dropClient();
        socket->setParent(&server_);
        client_ = socket;
        // Each new connection must identify itself again, even if the one before had done so.
        identified_ = false;
        subprotocol_ = socket->subprotocol();
        QObject::connect(socket, &QWebSocket::textMessageReceived, &server_,
                         [this, socket](const QString& text) {
                             // A replaced socket is deleted later, not at once, so a late message
                             // from it must not count as the new client's.
                             if (socket == client_)
                                 onMessage(text);
                         });
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        QJsonObject hello{{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
        if (authentication_) {
            hello.insert("authentication", QJsonObject{{"challenge", authentication_->challenge},
                                                       {"salt", authentication_->salt}});
        }
        send(0, hello);
    }
}

void FakeObs::onMessage(const QString& text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    // Recorded before any check, so refused messages are in received() too. Text that is not a
    // JSON object is kept as an empty one.
    received_.push_back(message);
    const QJsonObject data = message.value("d").toObject();
    // A missing op becomes -1, which is refused before identification and ignored after it.
    const int op = message.value("op").toInt(-1);
    if (!identified_) {
        if (op != 1) {
            closeClient(4007, "You attempted to send a non-Identify message while not identified.");
            return;
        }
        // Comes before the version and password checks, so a test gets its chosen code even for a
        // faultless Identify.
        if (closeOnIdentify) {
            closeClient(closeOnIdentify->first, closeOnIdentify->second);
            return;
        }
        if (data.value("rpcVersion").toInt() != 1) {
            closeClient(4010, "Your requested RPC version is not supported by this server.");
            return;
        }
        // The answer is compared with the fixed one given by the test; nothing is computed from
        // salt and challenge here.
        if (authentication_ && data.value("authentication").toString() != authentication_->answer) {
            closeClient(4009, "Authentication failed.");
            return;
        }
        identified_ = true;
        send(2, {{"negotiatedRpcVersion", 1}});
        return;
    }
    if (op != 6)
        return;
    if (onRequest && onRequest(data))
        return;
    // Other request types get no reply at all, unless onRequest handles them.
    const QString type = data.value("requestType").toString();
    if (type == "GetStreamStatus")
        sendStatusResponse(data, streamActive);
    else if (type == "GetRecordStatus")
        sendStatusResponse(data, recordActive);
}

void FakeObs::sendStatusResponse(const QJsonObject& request, bool active) {
    // The requestId is echoed so that the client can match the answer to its request.
    send(7, {{"requestId", request.value("requestId")},
             {"requestType", request.value("requestType")},
             {"requestStatus", QJsonObject{{"code", 100}, {"result", true}}},
             {"responseData", QJsonObject{{"outputActive", active}, {"outputBytes", 0}}}});
}

void FakeObs::respond(const QJsonObject& request, const QJsonObject& status) {
    send(7, {{"requestId", request.value("requestId")},
             {"requestType", request.value("requestType")},
             {"requestStatus", status}});
}

// Leaves streamActive and recordActive alone: a test that wants later status answers to agree with
// the event sets them itself.
void FakeObs::sendEvent(const QString& type, const QString& outputState, bool active) {
    send(5, {{"eventType", type},
             {"eventIntent", 64},
             {"eventData", QJsonObject{{"outputActive", active}, {"outputState", outputState}}}});
}

void FakeObs::closeClient(int code, const QString& reason) {
    if (client_)
        client_->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

void FakeObs::dropClient() {
    if (QWebSocket* client = client_.data()) {
        // Cleared before the abort, so that anything reacting to the disconnect already finds no
        // client.
        client_ = nullptr;
        client->abort();
        // Deferred because this can run inside one of the socket's own signals, for example from
        // onRequest.
        client->deleteLater();
    }
}

void FakeObs::send(int op, const QJsonObject& data) {
    if (client_) {
        client_->sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"op", op}, {"d", data}}).toJson(QJsonDocument::Compact)));
    }
}

} // namespace ondrala::linux_obs::testing
