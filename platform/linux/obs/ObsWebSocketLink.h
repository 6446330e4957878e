#pragma once
// Follows OBS Studio through its WebSocket server (obs-websocket 5): the port
// and password come from OBS's own settings, read again before every attempt
// to connect and whenever its settings files change while the link is not
// connected (the server switched on in OBS's dialog is followed at once), and
// the stream's and the recording's start and stop come back as outputs.
#include "platform/StreamingAppLink.h"
#include "platform/linux/obs/ObsWebSocketSettings.h"
#include "platform/linux/obs/SettingsFilesWatch.h"

#include <QAbstractSocket>
#include <QJsonObject>
#include <QObject>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWebSocket;

namespace ondrala::linux_obs {

class ObsWebSocketLink : public QObject, public StreamingAppLink {
  public:
    // `settingsDirectories` are OBS's settings folders (see
    // obsSettingsDirectories). After a failed attempt the link waits
    // `firstPause`, doubling up to `longestPause`. A refused password is
    // tried again when the settings change, and otherwise once every
    // `refusedPause` (OBS may have been started again with the password its
    // settings hold).
    explicit ObsWebSocketLink(std::vector<std::filesystem::path> settingsDirectories,
                              std::chrono::milliseconds firstPause = std::chrono::seconds(1),
                              std::chrono::milliseconds longestPause = std::chrono::seconds(30),
                              std::chrono::milliseconds refusedPause = std::chrono::seconds(60));
    ~ObsWebSocketLink() override;

    // Calling it again while started starts over at once: the way to try
    // again after a refused password.
    void start(Listener listener) override;
    void stop() override;

  private:
    static constexpr std::size_t outputCount = 2;

    ObsWebSocketSettings readSettings() const;
    void settingsFilesChanged();
    void attempt();
    void connectTo(std::uint16_t port);
    void scheduleRetry();
    void retryTick();
    void discardSocket();
    void onMessage(const QString& text);
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void sendIdentify(const QJsonObject& hello);
    void onIdentified();
    void onEvent(const QJsonObject& event);
    void onResponse(const QJsonObject& response);
    void send(int op, const QJsonObject& data);
    void report(StreamingOutput output, bool active);
    void setState(StreamingLinkState::Kind kind, std::string message = {});

    std::vector<std::filesystem::path> settingsDirectories_;
    std::chrono::milliseconds firstPause_;
    std::chrono::milliseconds longestPause_;
    std::chrono::milliseconds pause_;

    Listener listener_;
    bool started_ = false;
    // Changes whenever the socket is replaced or dropped, so a queued call or
    // a handler running after a listener's call can tell it is stale.
    std::uint64_t generation_ = 0;
    QTimer* retryTimer_;
    // While started: OBS's settings files.
    std::unique_ptr<SettingsFilesWatch> settingsWatch_;
    QWebSocket* socket_ = nullptr;
    bool identified_ = false;
    // The settings of the last attempt; after a refused password the link
    // waits for them to change (or for start()) before it tries again.
    ObsWebSocketSettings attemptSettings_;
    bool awaitingNewSettings_ = false;
    std::chrono::milliseconds refusedPause_;
    std::chrono::steady_clock::time_point refusedAt_;
    StreamingLinkState state_;

    // Per output: what was passed on, and whether an event about it came
    // after the status request went out (then the event is the truth).
    std::array<std::optional<bool>, outputCount> reported_;
    std::array<bool, outputCount> eventSinceRequest_{};
};

} // namespace ondrala::linux_obs
