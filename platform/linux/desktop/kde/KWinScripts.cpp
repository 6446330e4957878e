#include "platform/linux/desktop/kde/KWinScripts.h"

#include "platform/linux/BusNames.h"
#include "platform/linux/desktop/kde/PlasmaShell.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace ondrala::linux_desktop {

namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString answerPath = QStringLiteral("/org/ondrala/KWinScriptAnswer");
const QString answerInterface = QStringLiteral("org.ondrala.KWinScriptAnswer");
// Loading, running and unloading take a few milliseconds each.
constexpr int callTimeoutMs = 3000;

QDBusMessage scripting(const QString& path, const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(kwinService, path, interface, method);
}

// Where the script's file goes: the user's private runtime directory where
// there is one.
QString scriptDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QString::fromLocal8Bit(runtime);
    return QDir::tempPath();
}

// "a second", "2 seconds", "0.4 seconds": a wait as the messages say it.
std::string secondsText(std::chrono::milliseconds wait) {
    if (wait == std::chrono::seconds(1))
        return "a second";
    const long long ms = wait.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text + " seconds";
}

} // namespace

// The object KWin's scripts call back, on a thread of its own (a call to an
// object of the main thread would wait for the main thread, which is waiting
// for the answer). One run is expected at a time.
class KWinScriptAnswers {
  public:
    explicit KWinScriptAnswers(QDBusConnection bus) : bus_(std::move(bus)) {
        object_ = new Receiver(*this);
        object_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            object_,
            [this] {
                registered_ =
                    bus_.registerVirtualObject(answerPath, object_, QDBusConnection::SingleNode);
            },
            Qt::BlockingQueuedConnection);
    }
    ~KWinScriptAnswers() {
        bus_.unregisterObject(answerPath);
        thread_.quit();
        thread_.wait();
        delete object_;
    }
    bool registered() const { return registered_; }

    void expect(const std::string& token, const QString& sender) {
        std::lock_guard lock(mutex_);
        token_ = token;
        sender_ = sender;
        answer_.reset();
    }
    std::optional<std::string> wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [this] { return answer_.has_value(); });
        std::optional<std::string> answer = std::move(answer_);
        token_.clear();
        answer_.reset();
        return answer;
    }

  private:
    class Receiver : public QDBusVirtualObject {
      public:
        explicit Receiver(KWinScriptAnswers& owner) : owner_(owner) {}
        QString introspect(const QString&) const override {
            return QStringLiteral("<interface name=\"org.ondrala.KWinScriptAnswer\">"
                                  "<method name=\"answer\">"
                                  "<arg name=\"token\" type=\"s\" direction=\"in\"/>"
                                  "<arg name=\"answer\" type=\"s\" direction=\"in\"/>"
                                  "</method></interface>");
        }
        bool handleMessage(const QDBusMessage& message,
                           const QDBusConnection& connection) override {
            if (message.interface() != answerInterface || message.member() != "answer" ||
                message.signature() != "ss")
                return false;
            owner_.deliver(message.service(), message.arguments().at(0).toString().toStdString(),
                           message.arguments().at(1).toString().toStdString());
            connection.send(message.createReply());
            return true;
        }

      private:
        KWinScriptAnswers& owner_;
    };

    void deliver(const QString& sender, const std::string& token, std::string answer) {
        std::lock_guard lock(mutex_);
        // Only KWin, and only for the run waited for: anyone on the session
        // bus can call, and a late answer belongs to a run already given up.
        if (token_.empty() || token != token_ || sender != sender_)
            return;
        answer_ = std::move(answer);
        cv_.notify_all();
    }

    QDBusConnection bus_;
    QThread thread_;
    Receiver* object_ = nullptr;
    bool registered_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string token_;
    QString sender_;
    std::optional<std::string> answer_;
};

std::string kwinScriptText(const std::string& body, const nlohmann::json& data,
                           const std::string& service, const std::string& token) {
    const std::string answer = "callDBus(" + javaScriptLiteral(service) + ", " +
                               javaScriptLiteral(answerPath.toStdString()) + ", " +
                               javaScriptLiteral(answerInterface.toStdString()) + ", \"answer\", " +
                               javaScriptLiteral(token) + ", text);";
    // KWin 6 renamed clientList and activeClient; the helpers take either.
    return "(function () {\n"
           "var input = " +
           javaScriptLiteral(data) +
           ";\n"
           "function ondralaWindows() {\n"
           "    return workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
           "}\n"
           "function ondralaActivate(window) {\n"
           "    if (workspace.activeWindow !== undefined) workspace.activeWindow = window;\n"
           "    else workspace.activeClient = window;\n"
           "}\n"
           "function ondralaAnswer(text) { " +
           answer +
           " }\n"
           "try {\n"
           "    var answer = (function () {\n" +
           body +
           "\n    })();\n"
           "    ondralaAnswer(JSON.stringify({answer: answer === undefined ? null : answer}));\n"
           "} catch (error) {\n"
           "    ondralaAnswer(JSON.stringify({error: String(error)}));\n"
           "}\n"
           "})();\n";
}

KWinScripts::KWinScripts(std::chrono::milliseconds answerTimeout)
    : busName_(QStringLiteral("ondrala-kwin-") + QUuid::createUuid().toString(QUuid::Id128)),
      answerTimeout_(answerTimeout) {}

KWinScripts::~KWinScripts() {
    answers_.reset();
    if (bus_) {
        bus_.reset();
        QDBusConnection::disconnectFromBus(busName_);
    }
}

QDBusConnection& KWinScripts::bus() {
    if (!bus_)
        bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName_);
    return *bus_;
}

Status KWinScripts::start() {
    if (answers_)
        return Status::success();
    if (!bus().isConnected())
        return Status::failure("Ondrala is not connected to the session bus.");
    auto answers = std::make_unique<KWinScriptAnswers>(bus());
    if (!answers->registered())
        return Status::failure("Ondrala could not take KWin's answers on the session bus.");
    answers_ = std::move(answers);
    return Status::success();
}

Result<nlohmann::json> KWinScripts::run(const std::string& body, const nlohmann::json& data) {
    return runNamed(QStringLiteral("ondrala-") + QUuid::createUuid().toString(QUuid::Id128), false,
                    body, data);
}

Result<nlohmann::json> KWinScripts::runNamed(const QString& name, bool keep,
                                             const std::string& body, const nlohmann::json& data) {
    // A KWin that is busy (a loaded machine drawing without a GPU) may miss
    // the second once: the script is tried once more, under a new token, so
    // that a late answer of the first try is not taken for the second's.
    // Every script does what it does whether it runs once or twice.
    bool timedOut = false;
    Result<nlohmann::json> answer = runOnce(name, keep, body, data, timedOut);
    if (!answer && timedOut)
        answer = runOnce(name, keep, body, data, timedOut);
    return answer;
}

bool KWinScripts::kwinRunning() {
    return linux_platform::busNameHasOwner(bus(), kwinService);
}

Result<nlohmann::json> KWinScripts::load(const std::string& name, const std::string& body,
                                         const nlohmann::json& data) {
    unload(name);
    return runNamed(QString::fromStdString(name), true, body, data);
}

void KWinScripts::unload(const std::string& name) {
    QDBusMessage unload =
        scripting(QStringLiteral("/Scripting"), scriptingInterface, QStringLiteral("unloadScript"));
    unload << QString::fromStdString(name);
    (void)bus().call(unload, QDBus::Block, callTimeoutMs);
}

Result<nlohmann::json> KWinScripts::runOnce(const QString& name, bool keep, const std::string& body,
                                            const nlohmann::json& data, bool& timedOut) {
    timedOut = false;
    if (Status started = start(); !started)
        return started;
    const auto owner = bus().interface()->serviceOwner(kwinService);
    if (!owner.isValid() || owner.value().isEmpty())
        return Status::failure("KWin is not running: no org.kde.KWin on the session bus.");

    const std::string token = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    QTemporaryFile file(scriptDirectory() + QStringLiteral("/ondrala-kwin-XXXXXX.js"));
    if (!file.open())
        return Status::failure("Ondrala could not write KWin's script: " +
                               file.errorString().toStdString());
    const std::string text = kwinScriptText(body, data, bus().baseService().toStdString(), token);
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush())
        return Status::failure("Ondrala could not write KWin's script: " +
                               file.errorString().toStdString());

    // Expected before the script can run: its answer may come at once.
    answers_->expect(token, owner.value());
    QDBusMessage load =
        scripting(QStringLiteral("/Scripting"), scriptingInterface, QStringLiteral("loadScript"));
    load << QFileInfo(file).absoluteFilePath() << name;
    const QDBusMessage loaded = bus().call(load, QDBus::Block, callTimeoutMs);
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().constFirst().toInt() < 0) {
        (void)answers_->wait(std::chrono::milliseconds(0));
        return Status::failure("KWin did not load Ondrala's script: " +
                               loaded.errorMessage().toStdString());
    }
    // Run through Scripting.start(), which runs every loaded script not yet
    // running: KWin 5 and 6 alike. Not through the script's own object
    // (/<id> on KWin 5, /Scripting/Script<id> on KWin 6): KWin numbers a
    // script by the count of scripts loaded, so once another program's
    // script is unloaded a new script can get the number of one still
    // loaded, and that object is the other script's or none.
    const QDBusMessage ran =
        bus().call(scripting(QStringLiteral("/Scripting"), scriptingInterface,
                             QStringLiteral("start")),
                   QDBus::Block, callTimeoutMs);
    std::optional<std::string> answer;
    if (ran.type() == QDBusMessage::ReplyMessage)
        answer = answers_->wait(answerTimeout_);
    else
        (void)answers_->wait(std::chrono::milliseconds(0));

    if (!keep || !answer)
        unload(name.toStdString());

    if (ran.type() != QDBusMessage::ReplyMessage)
        return Status::failure("KWin did not run Ondrala's script: " +
                               ran.errorMessage().toStdString());
    if (!answer) {
        timedOut = true;
        return Status::failure("KWin did not answer Ondrala's script within " +
                               secondsText(answerTimeout_) + ".");
    }
    const nlohmann::json parsed = nlohmann::json::parse(*answer, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return Status::failure("KWin answered something Ondrala cannot read: " +
                               answer->substr(0, 200));
    if (parsed.contains("error"))
        return Status::failure("KWin's script failed: " + parsed["error"].dump());
    return parsed.value("answer", nlohmann::json());
}

} // namespace ondrala::linux_desktop
