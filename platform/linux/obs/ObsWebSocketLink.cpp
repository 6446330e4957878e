#include "platform/linux/obs/ObsWebSocketLink.h"

#include "platform/linux/obs/ObsAuthentication.h"
#include "platform/linux/obs/ObsSettingsFiles.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QtWebSockets/qtwebsocketsversion.h>
#include <algorithm>
#include <utility>

namespace ondrala::linux_obs {

namespace {

using Kind = StreamingLinkState::Kind;

// obs-websocket's message kinds ("op") and what we ask of it.
constexpr int opHello = 0;
constexpr int opIdentify = 1;
constexpr int opIdentified = 2;
constexpr int opEvent = 5;
constexpr int opRequest = 6;
constexpr int opRequestResponse = 7;
// obs-websocket's "NotReady" request status, and how long to wait then.
constexpr int notReadyCode = 207;
constexpr auto notReadyPause = std::chrono::milliseconds(500);
constexpr int rpcVersion = 1;
constexpr int outputsSubscription = 1 << 6;
constexpr int authenticationFailed = 4009;

const char* const waitingMessage = "Waiting for OBS Studio to start";

// OBS saves a file in a few steps; they are read once they are all done.
constexpr std::chrono::milliseconds settingsSettle{150};

std::size_t indexOf(StreamingOutput output) {
    return output == StreamingOutput::Stream ? 0 : 1;
}

std::optional<StreamingOutput> outputOfEvent(const QString& eventType) {
    if (eventType == QLatin1String("StreamStateChanged"))
        return StreamingOutput::Stream;
    if (eventType == QLatin1String("RecordStateChanged"))
        return StreamingOutput::Record;
    return std::nullopt;
}

QString statusRequest(StreamingOutput output) {
    return output == StreamingOutput::Stream ? QStringLiteral("GetStreamStatus")
                                             : QStringLiteral("GetRecordStatus");
}

// The server's words for a refusal, kept short for a menu.
std::string refusalMessage(QWebSocketProtocol::CloseCode code, const QString& reason) {
    std::string message = "OBS Studio refused the connection";
    const QString shortReason = reason.trimmed().left(160);
    if (!shortReason.isEmpty())
        message += ": " + shortReason.toStdString();
    return message + " (code " + std::to_string(static_cast<int>(code)) + ")";
}

} // namespace

ObsWebSocketLink::ObsWebSocketLink(std::vector<std::filesystem::path> settingsDirectories,
                                   std::chrono::milliseconds firstPause,
                                   std::chrono::milliseconds longestPause,
                                   std::chrono::milliseconds refusedPause)
    : settingsDirectories_(std::move(settingsDirectories)), firstPause_(firstPause),
      longestPause_(std::max(firstPause, longestPause)), pause_(firstPause),
      retryTimer_(new QTimer(this)), refusedPause_(refusedPause) {
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] { retryTick(); });
}

ObsWebSocketLink::~ObsWebSocketLink() {
    stop();
}

void ObsWebSocketLink::start(Listener listener) {
    stop();
    started_ = true;
    listener_ = std::move(listener);
    std::vector<SettingsFilesWatch::File> files;
    for (const auto& directory : settingsDirectories_) {
        // Up to the folder the install's settings folder lives in: OBS
        // creates its own folders on its first start.
        for (const auto& file : {globalIniIn(directory), webSocketConfigJsonIn(directory)})
            files.push_back({file, directory.parent_path()});
    }
    settingsWatch_ = std::make_unique<SettingsFilesWatch>(
        std::move(files), settingsSettle, [this] { settingsFilesChanged(); }, this);
    // The first attempt runs from the event loop too, so the listener is never
    // called from inside start().
    retryTimer_->start(0);
}

void ObsWebSocketLink::stop() {
    started_ = false;
    settingsWatch_.reset();
    retryTimer_->stop();
    discardSocket();
    pause_ = firstPause_;
    awaitingNewSettings_ = false;
    state_ = {};
    reported_ = {};
    listener_ = {};
}

void ObsWebSocketLink::discardSocket() {
    ++generation_;
    identified_ = false;
    if (!socket_)
        return;
    QWebSocket* socket = std::exchange(socket_, nullptr);
    disconnect(socket, nullptr, this, nullptr);
    socket->close();
    // This may run inside one of the socket's own signals.
    socket->deleteLater();
}

ObsWebSocketSettings ObsWebSocketLink::readSettings() const {
    return readObsStudioSettings(settingsDirectories_);
}

void ObsWebSocketLink::settingsFilesChanged() {
    // Connected, the link stays: OBS restarts its server when the port or
    // the password change, or stops it, which ends the connection, and the
    // next attempt reads the new settings. Otherwise new settings are tried
    // at once (a refused password too), instead of after the pause; a change
    // that leaves them as they were (another file in the folder) is no
    // reason to try again.
    if (!started_ || identified_ || readSettings() == attemptSettings_)
        return;
    discardSocket();
    awaitingNewSettings_ = false;
    pause_ = firstPause_;
    retryTimer_->start(0);
}

void ObsWebSocketLink::retryTick() {
    if (!started_)
        return;
    if (awaitingNewSettings_) {
        // A refused password is not tried again soon; changed settings
        // are, and, seldom, the same ones (OBS may have been restarted
        // without a password of the moment given on its command line).
        if (readSettings() == attemptSettings_ &&
            std::chrono::steady_clock::now() - refusedAt_ < refusedPause_) {
            scheduleRetry();
            return;
        }
        awaitingNewSettings_ = false;
    }
    attempt();
}

void ObsWebSocketLink::scheduleRetry() {
    retryTimer_->start(pause_);
    pause_ = std::min(pause_ * 2, longestPause_);
}

void ObsWebSocketLink::attempt() {
    attemptSettings_ = readSettings();
    switch (attemptSettings_.availability) {
    case ObsWebSocketSettings::Availability::NoSettings:
        // OBS has never run for this user; it may yet.
        if (state_.kind != Kind::Gone)
            setState(Kind::Waiting, waitingMessage);
        break;
    case ObsWebSocketSettings::Availability::ServerOff:
        setState(Kind::ServerOff, "OBS Studio's WebSocket server is off. Switch it on in OBS "
                                  "Studio under Tools → WebSocket Server Settings.");
        break;
    case ObsWebSocketSettings::Availability::Enabled:
        connectTo(attemptSettings_.port);
        return;
    }
    if (started_)
        scheduleRetry();
}

void ObsWebSocketLink::connectTo(std::uint16_t port) {
    discardSocket();
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(socket_, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { onMessage(text); });
    connect(socket_, &QWebSocket::disconnected, this, [this] { onDisconnected(); });
    // Qt 6.5 renamed the signal errorOccurred and deprecated error; Qt 6.4
    // (Debian 12) has only error.
#if QTWEBSOCKETS_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(socket_, &QWebSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { onError(error); });
#else
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) { onError(error); });
#endif
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    request.setRawHeader("Sec-WebSocket-Protocol", "obswebsocket.json");
    socket_->open(request);
}

void ObsWebSocketLink::onError(QAbstractSocket::SocketError) {
    // Qt reports most failures as a disconnection as well, which decides what
    // happened (a refused connection even before the error). Should one come
    // alone, the attempt ends once this signal has returned.
    QMetaObject::invokeMethod(
        this,
        [this, generation = generation_] {
            if (generation == generation_ && socket_)
                onDisconnected();
        },
        Qt::QueuedConnection);
}

void ObsWebSocketLink::onDisconnected() {
    if (!socket_)
        return;
    const auto code = socket_->closeCode();
    const QString reason = socket_->closeReason();
    const bool wasIdentified = identified_;
    discardSocket();

    if (code == authenticationFailed) {
        awaitingNewSettings_ = true;
        refusedAt_ = std::chrono::steady_clock::now();
        scheduleRetry();
        setState(Kind::WrongPassword,
                 "OBS Studio refused the WebSocket server password saved in its settings. Check "
                 "it in OBS Studio under Tools → WebSocket Server Settings.");
        return;
    }
    scheduleRetry();
    if (wasIdentified) {
        // A clean exit closes with "going away"; a crash just drops the
        // connection, which Qt reports as a normal closure.
        setState(Kind::Gone, code == QWebSocketProtocol::CloseCodeGoingAway
                                 ? "OBS Studio quit"
                                 : "Lost the connection to OBS Studio");
        return;
    }
    switch (code) {
    case QWebSocketProtocol::CloseCodeNormal:
    case QWebSocketProtocol::CloseCodeGoingAway:
    case QWebSocketProtocol::CloseCodeAbnormalDisconnection:
        // Not running (yet), or quitting: while OBS is gone, say so until it is back.
        if (state_.kind != Kind::Gone)
            setState(Kind::Waiting, waitingMessage);
        break;
    default:
        setState(Kind::Failed, refusalMessage(code, reason));
    }
}

void ObsWebSocketLink::onMessage(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    const QJsonObject data = message.value(QLatin1String("d")).toObject();
    switch (message.value(QLatin1String("op")).toInt(-1)) {
    case opHello:
        sendIdentify(data);
        break;
    case opIdentified:
        onIdentified();
        break;
    case opEvent:
        onEvent(data);
        break;
    case opRequestResponse:
        onResponse(data);
        break;
    default:
        break;
    }
}

void ObsWebSocketLink::sendIdentify(const QJsonObject& hello) {
    QJsonObject identify{{QStringLiteral("rpcVersion"), rpcVersion},
                         {QStringLiteral("eventSubscriptions"), outputsSubscription}};
    const QJsonObject challenge = hello.value(QLatin1String("authentication")).toObject();
    // Without a password in the settings, identifying without one lets the
    // server say it wants one (a refused password).
    if (!challenge.isEmpty() && attemptSettings_.password) {
        identify.insert(QStringLiteral("authentication"),
                        QString::fromLatin1(obsAuthenticationString(
                            QByteArray::fromStdString(*attemptSettings_.password),
                            challenge.value(QLatin1String("salt")).toString().toUtf8(),
                            challenge.value(QLatin1String("challenge")).toString().toUtf8())));
    }
    send(opIdentify, identify);
}

void ObsWebSocketLink::onIdentified() {
    identified_ = true;
    pause_ = firstPause_;
    reported_ = {};
    eventSinceRequest_ = {};
    for (const StreamingOutput output : {StreamingOutput::Stream, StreamingOutput::Record}) {
        send(opRequest, {{QStringLiteral("requestType"), statusRequest(output)},
                         {QStringLiteral("requestId"), statusRequest(output)}});
    }
    setState(Kind::Connected);
}

void ObsWebSocketLink::onEvent(const QJsonObject& event) {
    const auto output = outputOfEvent(event.value(QLatin1String("eventType")).toString());
    if (!output)
        return;
    eventSinceRequest_[indexOf(*output)] = true;
    const QString state = event.value(QLatin1String("eventData"))
                              .toObject()
                              .value(QLatin1String("outputState"))
                              .toString();
    // Starting, stopping and reconnecting change nothing. Reconnected means
    // active, which was passed on already unless the link came in between.
    if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_STARTED") ||
        state == QLatin1String("OBS_WEBSOCKET_OUTPUT_RECONNECTED"))
        report(*output, true);
    else if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_STOPPED"))
        report(*output, false);
}

void ObsWebSocketLink::onResponse(const QJsonObject& response) {
    for (const StreamingOutput output : {StreamingOutput::Stream, StreamingOutput::Record}) {
        if (response.value(QLatin1String("requestId")).toString() != statusRequest(output))
            continue;
        // OBS can answer with the state from before an event it already
        // sent; the event is the truth.
        if (eventSinceRequest_[indexOf(output)])
            return;
        const QJsonObject status = response.value(QLatin1String("requestStatus")).toObject();
        if (!status.value(QLatin1String("result")).toBool()) {
            // OBS 30 opens its server before it has loaded and refuses every
            // request until then: asked too early, the question is asked
            // again, or a stream already on air would go unnoticed.
            if (status.value(QLatin1String("code")).toInt() == notReadyCode)
                QTimer::singleShot(notReadyPause, this, [this, output, socket = socket_] {
                    if (socket_ == socket && identified_ && !eventSinceRequest_[indexOf(output)])
                        send(opRequest, {{QStringLiteral("requestType"), statusRequest(output)},
                                         {QStringLiteral("requestId"), statusRequest(output)}});
                });
            return;
        }
        report(output, response.value(QLatin1String("responseData"))
                           .toObject()
                           .value(QLatin1String("outputActive"))
                           .toBool());
        return;
    }
}

void ObsWebSocketLink::send(int op, const QJsonObject& data) {
    if (!socket_)
        return;
    const QJsonObject message{{QStringLiteral("op"), op}, {QStringLiteral("d"), data}};
    socket_->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void ObsWebSocketLink::report(StreamingOutput output, bool active) {
    auto& reported = reported_[indexOf(output)];
    if (reported == active)
        return;
    reported = active;
    // A copy: the listener may stop or restart the link.
    if (const auto call = listener_.output)
        call(output, active);
}

void ObsWebSocketLink::setState(Kind kind, std::string message) {
    StreamingLinkState state{kind, std::move(message)};
    if (state == state_)
        return;
    state_ = state;
    if (const auto call = listener_.state)
        call(state);
}

} // namespace ondrala::linux_obs
