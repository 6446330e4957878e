// The link to OBS Studio against a stand-in server on the loopback, with OBS's
// settings in files of the test's own.
#include "platform/linux/obs/ObsWebSocketLink.h"

#include "tests/linux/obs/FakeObs.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileSystemWatcher>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <fstream>
#include <gtest/gtest.h>

namespace ondrala::linux_obs {
namespace {

using namespace std::chrono_literals;
using Kind = StreamingLinkState::Kind;
using Output = std::pair<StreamingOutput, bool>;
using testing::FakeObs;

constexpr StreamingOutput stream = StreamingOutput::Stream;
constexpr StreamingOutput record = StreamingOutput::Record;
constexpr int waitMs = 5000;
// Short pauses keep the tests fast; the link's own default is a second.
constexpr auto firstPause = 20ms;
constexpr auto longestPause = 80ms;
// Longer than the quiet windows below, so they see no retry of a refusal.
constexpr auto refusedPause = 1200ms;
// Several pauses' worth: long enough for a retry the link should not make.
constexpr int quietMs = 400;

// The password and challenge of a real run, and the answer OBS accepted.
const char* const password = "s3cret-Pw";
const FakeObs::Authentication realChallenge{
    "EUUFX0WB7CMiPMxWYR4i2PYoTPS/YIpigsDr0TdyVHk=", "IB8/Y+RWr8fU48rL84EwY2+B+wfBBP4TWGU5cUKdwlo=",
    "EZCkG7oeSK3UJ+OgHlMfrxX2s0lJj5CmRCYaIrGksMw="};

bool waitUntil(const std::function<bool()>& condition, int ms = waitMs) {
    return QTest::qWaitFor(condition, ms);
}

// OBS's global.ini with the server's settings, rewritten at will.
class ObsSettingsFile {
  public:
    ObsSettingsFile() : file_(dir_.path() / "obs-studio" / "global.ini") {
        std::filesystem::create_directories(file_.parent_path());
    }
    void write(bool enabled, quint16 port, std::optional<std::string> password) {
        std::ofstream(file_) << "[General]\nFirstRun=true\n\n[OBSWebSocket]\nFirstLoad=false\n"
                             << "ServerEnabled=" << (enabled ? "true" : "false") << "\n"
                             << "ServerPort=" << port << "\nAlertsEnabled=false\n"
                             << "AuthRequired=" << (password ? "true" : "false") << "\n"
                             << "ServerPassword=" << password.value_or("") << "\n";
    }
    std::filesystem::path directory() const { return file_.parent_path(); }

  private:
    ondrala::testing::TempDir dir_;
    std::filesystem::path file_;
};

// What the link tells its listener, in order.
struct Recorder {
    std::vector<Output> outputs;
    std::vector<StreamingLinkState> states;

    StreamingAppLink::Listener listener() {
        return {
            [this](StreamingOutput output, bool active) { outputs.emplace_back(output, active); },
            [this](const StreamingLinkState& state) {
                // Whatever happens, the password never reaches a message.
                EXPECT_EQ(state.message.find(password), std::string::npos) << state.message;
                EXPECT_EQ(state.message.empty(),
                          state.kind == Kind::Connected || state.kind == Kind::Off)
                    << state.message;
                states.push_back(state);
            }};
    }
    Kind kind() const { return states.empty() ? Kind::Off : states.back().kind; }
    std::string message() const { return states.empty() ? "" : states.back().message; }
};

class ObsWebSocketLinkTest : public ::testing::Test {
  protected:
    void startLink() { link.start(recorder.listener()); }
    bool connected() {
        return waitUntil([&] { return recorder.kind() == Kind::Connected; });
    }
    bool becomes(Kind kind) {
        return waitUntil([&] { return recorder.kind() == kind; });
    }
    // The link is fully started: connected, and the answers to its status
    // requests are in.
    bool settled() {
        return connected() && waitUntil([&] { return recorder.outputs.size() >= 2; });
    }
    bool outputsReach(std::size_t count) {
        return waitUntil([&] { return recorder.outputs.size() >= count; });
    }

    ObsSettingsFile settings;
    Recorder recorder;
    ObsWebSocketLink link{{settings.directory()}, firstPause, longestPause, refusedPause};
};

TEST_F(ObsWebSocketLinkTest, IdentifiesWithoutAuthenticationAndReportsTheOutputsFound) {
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    obs.recordActive = true;
    settings.write(true, obs.port(), std::nullopt);
    startLink();
    ASSERT_TRUE(settled());
    EXPECT_EQ(obs.clientSubprotocol(), "obswebsocket.json");
    const QJsonObject identify = obs.received().at(0);
    EXPECT_EQ(identify.value("op").toInt(-1), 1);
    const QJsonObject data = identify.value("d").toObject();
    EXPECT_EQ(data.value("rpcVersion").toInt(), 1);
    EXPECT_EQ(data.value("eventSubscriptions").toInt(), 64);
    EXPECT_FALSE(data.contains("authentication"));
    EXPECT_EQ(recorder.outputs, (std::vector<Output>{{stream, false}, {record, true}}));
    EXPECT_EQ(recorder.states, (std::vector<StreamingLinkState>{{Kind::Connected, ""}}));
    EXPECT_EQ(obs.connections(), 1);
}

// OBS 30 answers "not ready" (207) until it has loaded: a recording already
// on then is still found, by asking again.
TEST_F(ObsWebSocketLinkTest, AStatusRefusedAsNotReadyIsAskedAgain) {
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    obs.recordActive = true;
    int refused = 0;
    obs.onRequest = [&](const QJsonObject& request) {
        if (refused >= 2)
            return false;
        ++refused;
        obs.respond(request, {{"code", 207},
                              {"result", false},
                              {"comment", "OBS is not ready to perform the request."}});
        return true;
    };
    settings.write(true, obs.port(), std::nullopt);
    startLink();
    ASSERT_TRUE(connected());
    ASSERT_TRUE(outputsReach(2));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(recorder.outputs, (std::vector<Output>{{stream, false}, {record, true}}));
}

TEST_F(ObsWebSocketLinkTest, AnswersTheChallengeWithThePasswordFromTheSettings) {
    FakeObs obs(realChallenge);
    ASSERT_TRUE(obs.listen());
    obs.streamActive = true;
    settings.write(true, obs.port(), password);
    startLink();
    ASSERT_TRUE(settled());
    EXPECT_EQ(obs.received().at(0).value("d").toObject().value("authentication").toString(),
              realChallenge.answer);
    EXPECT_EQ(recorder.outputs, (std::vector<Output>{{stream, true}, {record, false}}));
}

TEST_F(ObsWebSocketLinkTest, TrustsAnEventOverTheStatusAnswerThatFollowsIt) {
    // Seen on OBS 29: the recording's STOPPED event, then a status answer
    // still saying it is active.
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    obs.recordActive = true;
    obs.onRequest = [&](const QJsonObject& request) {
        if (request.value("requestType") != "GetRecordStatus")
            return false;
        obs.sendEvent("RecordStateChanged", "OBS_WEBSOCKET_OUTPUT_STOPPED", false);
        obs.sendStatusResponse(request, true);
        // Something to wait for, sent after the stale answer.
        obs.sendEvent("StreamStateChanged", "OBS_WEBSOCKET_OUTPUT_STARTED", true);
        return true;
    };
    settings.write(true, obs.port(), std::nullopt);
    startLink();
    ASSERT_TRUE(outputsReach(3));
    EXPECT_EQ(recorder.outputs,
              (std::vector<Output>{{stream, false}, {record, false}, {stream, true}}));
}

TEST_F(ObsWebSocketLinkTest, ConnectingDuringAStreamsReconnectionReportsItActiveWhenReconnected) {
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    obs.streamActive = true;
    obs.onRequest = [&](const QJsonObject& request) {
        if (request.value("requestType") != "GetStreamStatus")
            return false;
        // The answer comes after a reconnection event, so the link waits for
        // the events to say how the stream stands.
        obs.sendEvent("StreamStateChanged", "OBS_WEBSOCKET_OUTPUT_RECONNECTING", false);
        obs.sendStatusResponse(request, true);
        return true;
    };
    settings.write(true, obs.port(), std::nullopt);
    startLink();
    ASSERT_TRUE(connected());
    ASSERT_TRUE(outputsReach(1));
    EXPECT_EQ(recorder.outputs, (std::vector<Output>{{record, false}}));
    obs.sendEvent("StreamStateChanged", "OBS_WEBSOCKET_OUTPUT_RECONNECTING", false);
    obs.sendEvent("StreamStateChanged", "OBS_WEBSOCKET_OUTPUT_RECONNECTED", true);
    obs.sendEvent("StreamStateChanged", "OBS_WEBSOCKET_OUTPUT_STOPPING", false);
    obs.sendEvent("StreamStateChanged", "OBS_WEBSOCKET_OUTPUT_STOPPED", false);
    ASSERT_TRUE(outputsReach(3));
    EXPECT_EQ(recorder.outputs,
              (std::vector<Output>{{record, false}, {stream, true}, {stream, false}}));
}

struct Event {
    const char* type;
    const char* state;
    bool active;
};

struct EventOrder {
    const char* name;
    std::vector<Event> events;
    // After the two status answers (both inactive).
    std::vector<Output> expected;
};

void PrintTo(const EventOrder& order, std::ostream* out) {
    *out << order.name;
}

class ObsEventOrders : public ObsWebSocketLinkTest,
                       public ::testing::WithParamInterface<EventOrder> {};

TEST_P(ObsEventOrders, PassOnOnlyStartedAndStopped) {
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    settings.write(true, obs.port(), std::nullopt);
    startLink();
    ASSERT_TRUE(settled());
    for (const Event& event : GetParam().events)
        obs.sendEvent(event.type, event.state, event.active);
    // Every order ends with an event that is passed on, so once the count is
    // reached nothing else is in flight.
    std::vector<Output> expected{{stream, false}, {record, false}};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    ASSERT_TRUE(outputsReach(expected.size()));
    EXPECT_EQ(recorder.outputs, expected);
}

constexpr const char* streamEvent = "StreamStateChanged";
constexpr const char* recordEvent = "RecordStateChanged";
constexpr const char* starting = "OBS_WEBSOCKET_OUTPUT_STARTING";
constexpr const char* started = "OBS_WEBSOCKET_OUTPUT_STARTED";
constexpr const char* stopping = "OBS_WEBSOCKET_OUTPUT_STOPPING";
constexpr const char* stopped = "OBS_WEBSOCKET_OUTPUT_STOPPED";
constexpr const char* reconnecting = "OBS_WEBSOCKET_OUTPUT_RECONNECTING";
constexpr const char* reconnected = "OBS_WEBSOCKET_OUTPUT_RECONNECTED";

INSTANTIATE_TEST_SUITE_P(
    Orders, ObsEventOrders,
    ::testing::Values(
        // A recording, as OBS 29 sent it.
        EventOrder{"RecordCycle",
                   {{recordEvent, starting, false},
                    {recordEvent, started, true},
                    {recordEvent, stopping, false},
                    {recordEvent, stopped, false}},
                   {{record, true}, {record, false}}},
        // A stream whose server went away for a while: RECONNECTING says
        // inactive, yet only STOPPED ends it.
        EventOrder{"StreamThroughReconnection",
                   {{streamEvent, starting, false},
                    {streamEvent, started, true},
                    {streamEvent, reconnecting, false},
                    {streamEvent, reconnecting, false},
                    {streamEvent, reconnected, true},
                    {streamEvent, stopping, false},
                    {streamEvent, stopped, false}},
                   {{stream, true}, {stream, false}}},
        // Start streaming with no server to reach: STARTING, then STOPPED.
        EventOrder{"StreamThatNeverStarted",
                   {{streamEvent, starting, false},
                    {streamEvent, stopped, false},
                    {recordEvent, started, true}},
                   {{record, true}}},
        // Streaming and recording overlap.
        EventOrder{"BothOutputs",
                   {{streamEvent, started, true},
                    {recordEvent, started, true},
                    {streamEvent, stopped, false},
                    {recordEvent, stopped, false}},
                   {{stream, true}, {record, true}, {stream, false}, {record, false}}},
        // Events the link did not subscribe to, or about other things.
        EventOrder{"OtherEvents",
                   {{"ReplayBufferStateChanged", started, true},
                    {"VirtualcamStateChanged", started, true},
                    {"ExitStarted", "", false},
                    {recordEvent, started, true}},
                   {{record, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Closure {
    const char* name;
    bool afterIdentified;
    // 0: the connection drops with no close frame, as when OBS is killed.
    int code;
    const char* reason;
    Kind expected;
    const char* messagePart;
    bool retries;
};

void PrintTo(const Closure& closure, std::ostream* out) {
    *out << closure.name;
}

class ObsClosures : public ObsWebSocketLinkTest, public ::testing::WithParamInterface<Closure> {};

TEST_P(ObsClosures, SayWhyAndRetryOnlyWhenItCanHelp) {
    const Closure& c = GetParam();
    FakeObs obs(realChallenge);
    ASSERT_TRUE(obs.listen());
    settings.write(true, obs.port(), password);
    if (!c.afterIdentified)
        obs.closeOnIdentify = std::pair{c.code, QString(c.reason)};
    startLink();
    if (c.afterIdentified) {
        ASSERT_TRUE(settled());
        if (c.code == 0)
            obs.dropClient();
        else
            obs.closeClient(c.code, c.reason);
    }
    ASSERT_TRUE(becomes(c.expected)) << recorder.message();
    EXPECT_NE(recorder.message().find(c.messagePart), std::string::npos) << recorder.message();
    obs.closeOnIdentify.reset();
    if (c.retries) {
        ASSERT_TRUE(connected());
        EXPECT_EQ(obs.connections(), 2);
    } else {
        QTest::qWait(quietMs);
        EXPECT_EQ(obs.connections(), 1);
        EXPECT_EQ(recorder.kind(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ObsClosures,
    ::testing::Values(
        Closure{"WrongPassword", false, 4009, "Authentication failed.", Kind::WrongPassword,
                "Tools → WebSocket Server Settings", false},
        Closure{"UnsupportedRpcVersion", false, 4010,
                "Your requested RPC version is not supported by this server.", Kind::Failed,
                "Your requested RPC version is not supported by this server. (code 4010)", true},
        Closure{"UndecodableMessage", false, 4002, "Unable to decode Json", Kind::Failed,
                "(code 4002)", true},
        Closure{"ObsQuit", true, 1001, "Server stopping.", Kind::Gone, "OBS Studio quit", true},
        Closure{"ObsCrashed", true, 0, "", Kind::Gone, "Lost the connection to OBS Studio", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObsWebSocketLinkTest, ARefusedPasswordIsTriedAgainWhenTheSettingsChange) {
    FakeObs obs(realChallenge);
    ASSERT_TRUE(obs.listen());
    settings.write(true, obs.port(), "not-the-password");
    startLink();
    ASSERT_TRUE(becomes(Kind::WrongPassword));
    // The same file written again is no reason to retry.
    settings.write(true, obs.port(), "not-the-password");
    QTest::qWait(quietMs);
    EXPECT_EQ(obs.connections(), 1);
    settings.write(true, obs.port(), password);
    ASSERT_TRUE(connected());
    EXPECT_EQ(obs.connections(), 2);
}

// OBS started once with another password on its command line, then again
// as its settings say: the link finds out, though seldom.
TEST_F(ObsWebSocketLinkTest, ARefusedPasswordIsTriedAgainSeldomWithTheSameSettings) {
    FakeObs obs(realChallenge);
    ASSERT_TRUE(obs.listen());
    settings.write(true, obs.port(), "not-the-password");
    startLink();
    ASSERT_TRUE(becomes(Kind::WrongPassword));
    QTest::qWait(quietMs);
    EXPECT_EQ(obs.connections(), 1) << "not soon";
    ASSERT_TRUE(waitUntil([&] { return obs.connections() == 2; }));
    EXPECT_EQ(recorder.states.back().kind, Kind::WrongPassword);
}

TEST_F(ObsWebSocketLinkTest, ARefusedPasswordIsTriedAgainOnStart) {
    FakeObs obs(realChallenge);
    ASSERT_TRUE(obs.listen());
    settings.write(true, obs.port(), "not-the-password");
    startLink();
    ASSERT_TRUE(becomes(Kind::WrongPassword));
    ASSERT_EQ(obs.connections(), 1);
    recorder.states.clear();
    startLink();
    ASSERT_TRUE(becomes(Kind::WrongPassword));
    EXPECT_EQ(obs.connections(), 2);
}

TEST_F(ObsWebSocketLinkTest, WaitsForObsToStartAndConnectsWhenItDoes) {
    quint16 port;
    {
        // A port that was free a moment ago, with nothing listening on it now.
        FakeObs probe;
        ASSERT_TRUE(probe.listen());
        port = probe.port();
    }
    settings.write(true, port, std::nullopt);
    startLink();
    ASSERT_TRUE(becomes(Kind::Waiting));
    EXPECT_EQ(recorder.message(), "Waiting for OBS Studio to start");
    FakeObs obs;
    ASSERT_TRUE(obs.listen(port));
    ASSERT_TRUE(connected());
    EXPECT_EQ(obs.connections(), 1);
}

TEST_F(ObsWebSocketLinkTest, StaysGoneWhileObsIsAwayAndComesBackWithIt) {
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    const quint16 port = obs.port();
    settings.write(true, port, std::nullopt);
    startLink();
    ASSERT_TRUE(settled());
    obs.shutDown();
    ASSERT_TRUE(becomes(Kind::Gone));
    // Refused attempts while it is away do not turn "gone" into "waiting".
    QTest::qWait(quietMs);
    EXPECT_EQ(recorder.kind(), Kind::Gone);
    ASSERT_TRUE(obs.listen(port));
    ASSERT_TRUE(connected());
    // The outputs found on connecting again are passed on again.
    EXPECT_TRUE(outputsReach(4));
}

TEST_F(ObsWebSocketLinkTest, NoSettingsFileMeansWaitingForObs) {
    startLink();
    ASSERT_TRUE(becomes(Kind::Waiting));
    EXPECT_EQ(recorder.message(), "Waiting for OBS Studio to start");
}

TEST_F(ObsWebSocketLinkTest, ServerSwitchedOffSaysHowToSwitchItOnAndFollowsWhenItIs) {
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    settings.write(false, obs.port(), std::nullopt);
    startLink();
    ASSERT_TRUE(becomes(Kind::ServerOff));
    EXPECT_NE(recorder.message().find("Tools → WebSocket Server Settings"), std::string::npos);
    QTest::qWait(quietMs);
    EXPECT_EQ(obs.connections(), 0);
    settings.write(true, obs.port(), std::nullopt);
    ASSERT_TRUE(connected());
}

TEST_F(ObsWebSocketLinkTest, StopLeavesNothingRunning) {
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    settings.write(true, obs.port(), std::nullopt);
    startLink();
    ASSERT_TRUE(settled());
    link.stop();
    const auto statesAtStop = recorder.states.size();
    const auto outputsAtStop = recorder.outputs.size();
    // The server sees the link go, and then nothing more.
    ASSERT_TRUE(waitUntil([&] { return !obs.hasClient(); }));
    ASSERT_TRUE(waitUntil([&] { return link.findChildren<QWebSocket*>().isEmpty(); }));
    for (const QTimer* timer : link.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(link.findChildren<QFileSystemWatcher*>().isEmpty());
    obs.sendEvent(recordEvent, started, true);
    QTest::qWait(quietMs);
    EXPECT_EQ(obs.connections(), 1);
    EXPECT_EQ(recorder.states.size(), statesAtStop);
    EXPECT_EQ(recorder.outputs.size(), outputsAtStop);
}

TEST_F(ObsWebSocketLinkTest, StopWhileWaitingEndsTheRetries) {
    settings.write(false, 4455, std::nullopt);
    startLink();
    ASSERT_TRUE(becomes(Kind::ServerOff));
    link.stop();
    for (const QTimer* timer : link.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(link.findChildren<QWebSocket*>().isEmpty());
    QTest::qWait(quietMs);
    EXPECT_EQ(recorder.states.size(), 1u);
}

TEST_F(ObsWebSocketLinkTest, TheListenerMayStopTheLinkFromItsOwnCall) {
    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    settings.write(true, obs.port(), std::nullopt);
    int calls = 0;
    link.start({[&](StreamingOutput, bool) {
                    ++calls;
                    link.stop();
                },
                {}});
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    ASSERT_TRUE(waitUntil([&] { return !obs.hasClient(); }));
    QTest::qWait(quietMs);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(obs.connections(), 1);
}

// OBS's settings changed while the link waits: the link tries them at once.
// Its pauses are an hour long, so only the settings files' watch can make
// it connect within the test.
struct SettingsChange {
    const char* name;
    bool flatpak;
    // What is on disk as the link starts.
    std::optional<std::string> globalIni;
    std::optional<std::string> configJson;
    Kind before;
    // How the new config.json reaches the disk.
    enum class Write { InPlace, Replaced } write;
};

void PrintTo(const SettingsChange& c, std::ostream* out) {
    *out << c.name;
}

class ObsSettingsWatchTest : public ::testing::TestWithParam<SettingsChange> {};

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST_P(ObsSettingsWatchTest, NewSettingsAreFollowedWithoutARestart) {
    const SettingsChange& c = GetParam();
    ondrala::testing::TempDir home;
    const auto native = home.path() / ".config/obs-studio";
    const auto flatpak = home.path() / ".var/app/com.obsproject.Studio/config/obs-studio";
    // The folders above the settings folders exist, as they do for a user
    // who has run OBS (the Flatpak's) or any other program (~/.config).
    std::filesystem::create_directories(native.parent_path());
    std::filesystem::create_directories(flatpak.parent_path());
    const auto settings = c.flatpak ? flatpak : native;
    if (c.globalIni)
        writeFile(settings / "global.ini", *c.globalIni);
    if (c.configJson)
        writeFile(settings / "plugin_config/obs-websocket/config.json", *c.configJson);

    FakeObs obs;
    ASSERT_TRUE(obs.listen());
    Recorder recorder;
    ObsWebSocketLink link{{native, flatpak}, 1h, 1h, 1h};
    link.start(recorder.listener());
    ASSERT_TRUE(waitUntil([&] { return recorder.kind() == c.before; }));

    const std::string enabled = R"({"auth_required": false, "first_load": false, )"
                                R"("server_enabled": true, "server_port": )" +
                                std::to_string(obs.port()) + "}";
    const auto file = settings / "plugin_config/obs-websocket/config.json";
    if (c.write == SettingsChange::Write::InPlace) {
        writeFile(file, enabled);
    } else {
        writeFile(file.string() + ".tmp", enabled);
        std::filesystem::rename(file.string() + ".tmp", file);
    }
    ASSERT_TRUE(waitUntil([&] { return recorder.kind() == Kind::Connected; }))
        << "last state: " << recorder.message();
    EXPECT_EQ(obs.connections(), 1);
}

const char* const obs30Off = R"({"auth_required": true, "first_load": false, )"
                             R"("server_enabled": false, "server_password": "x", )"
                             R"("server_port": 4455})";

INSTANTIATE_TEST_SUITE_P(
    Cases, ObsSettingsWatchTest,
    ::testing::Values(
        // Switched on in OBS 30's dialog, the section left empty by its move.
        SettingsChange{"SwitchedOn", false, "[General]\nFirstRun=true\n[OBSWebSocket]\n", obs30Off,
                       Kind::ServerOff, SettingsChange::Write::InPlace},
        SettingsChange{"SwitchedOnByReplacingTheFile", false, "[OBSWebSocket]\n", obs30Off,
                       Kind::ServerOff, SettingsChange::Write::Replaced},
        // OBS's first start makes its folders and the file.
        SettingsChange{"FirstStart", false, std::nullopt, std::nullopt, Kind::Waiting,
                       SettingsChange::Write::InPlace},
        SettingsChange{"FlatpakSwitchedOn", true, "[OBSWebSocket]\n", obs30Off, Kind::ServerOff,
                       SettingsChange::Write::Replaced},
        SettingsChange{"FlatpakFirstStart", true, std::nullopt, std::nullopt, Kind::Waiting,
                       SettingsChange::Write::InPlace}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondrala::linux_obs
