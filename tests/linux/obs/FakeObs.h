#pragma once
// A QWebSocketServer standing in for OBS Studio's WebSocket server, speaking
// obs-websocket 5 the way OBS 29 was seen to: Hello at once, Identify checked
// (RPC version, the authentication answer), Identified, status requests
// answered, events on demand, and OBS's close codes.
#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <optional>
#include <vector>

namespace ondrala::linux_obs::testing {

class FakeObs {
  public:
    // With `authentication`, Hello asks for it with these values and Identify
    // must carry `answer`, or the connection closes with 4009.
    struct Authentication {
        QString salt;
        QString challenge;
        QString answer;
    };
    explicit FakeObs(std::optional<Authentication> authentication = std::nullopt);
    ~FakeObs();

    // Listens on 127.0.0.1 at `port` (0: any free one).
    bool listen(quint16 port = 0);
    // Stops listening and drops the client without a close frame, like a crash.
    void shutDown();
    quint16 port() const { return port_; }

    int connections() const { return connections_; }
    bool hasClient() const { return client_ != nullptr; }
    bool identified() const { return identified_; }
    QString clientSubprotocol() const { return subprotocol_; }
    // Every message the client sent, in order.
    const std::vector<QJsonObject>& received() const { return received_; }

    void sendEvent(const QString& type, const QString& outputState, bool active);
    void sendStatusResponse(const QJsonObject& request, bool active);
    // Answers `request` with `status` and no data (a refusal).
    void respond(const QJsonObject& request, const QJsonObject& status);
    void closeClient(int code, const QString& reason);
    void dropClient();

    bool streamActive = false;
    bool recordActive = false;
    // Closes the connection with this code and reason when Identify comes,
    // whatever it holds (4010, 4002, ...).
    std::optional<std::pair<int, QString>> closeOnIdentify;
    // Sees each request first; returns true when it answered it itself.
    std::function<bool(const QJsonObject& request)> onRequest;

  private:
    void onConnection();
    void onMessage(const QString& text);
    void send(int op, const QJsonObject& data);

    std::optional<Authentication> authentication_;
    QWebSocketServer server_;
    quint16 port_ = 0;
    QPointer<QWebSocket> client_;
    int connections_ = 0;
    bool identified_ = false;
    QString subprotocol_;
    std::vector<QJsonObject> received_;
};

} // namespace ondrala::linux_obs::testing
