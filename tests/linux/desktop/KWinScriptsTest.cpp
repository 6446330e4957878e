// KWin's script runner against a stand-in KWin on a private session bus
// (kwin_stand_in.py): what comes back, what is refused, and who may answer.
// The real KWin runs the same scripts in the Plasma end-to-end tests.
#include "platform/linux/desktop/kde/KWinScripts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>

namespace ondrala::linux_desktop {
namespace {

using namespace std::chrono_literals;

const char* standInPath = nullptr;

class KWinScriptsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        standIn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standIn.start("/usr/bin/python3", {QString::fromLocal8Bit(standInPath)});
        ASSERT_TRUE(standIn.waitForReadyRead(20000)) << "the stand-in KWin did not start";
        ASSERT_EQ(standIn.readLine().trimmed(), "ready");
    }
    void TearDown() override {
        standIn.kill();
        standIn.waitForFinished();
    }

    static QStringList calls() {
        const QDBusReply<QStringList> reply =
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                "org.kde.KWin", "/StandIn", "org.ondrala.Test", "Calls"));
        return reply.value();
    }
    static bool fileExists(const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", "/StandIn",
                                                           "org.ondrala.Test", "Exists");
        call << name;
        const QDBusReply<bool> reply = QDBusConnection::sessionBus().call(call);
        return reply.value();
    }

    QProcess standIn;
    KWinScripts scripts{400ms};
};

TEST_F(KWinScriptsTest, TheAnswerComesBackAndTheScriptIsUnloadedAndItsFileGone) {
    const nlohmann::json data = {{"id", "{4b5b5595}"}, {"text", "it's \"quoted\"\n\u2028"}};
    const Result<nlohmann::json> answer = scripts.run("// stand-in: echo\nreturn input;", data);
    ASSERT_TRUE(answer) << answer.description();
    EXPECT_EQ(*answer, data);

    const QStringList seen = calls();
    ASSERT_EQ(seen.size(), 4) << seen.join("; ").toStdString();
    const QStringList load = seen[0].split(' ');
    ASSERT_EQ(load.size(), 3);
    EXPECT_EQ(load[0], "loadScript");
    EXPECT_EQ(load[2], "600") << "the script's file is the user's alone";
    EXPECT_EQ(seen[1], "start");
    EXPECT_EQ(seen[2], "ran " + load[1]);
    EXPECT_EQ(seen[3], "unloadScript " + load[1]);
    EXPECT_FALSE(fileExists(load[1]));
}

// Each run waits for its own answer, from KWin only; anything else is a
// failure in words, and the next run is not confused by it.
TEST_F(KWinScriptsTest, AnythingButKWinsAnswerToThisRunIsAFailure) {
    struct Case {
        const char* mode;
        const char* says;
    };
    const Case cases[] = {
        {"error", "KWin's script failed: \"TypeError: boom\""},
        {"silent", "KWin did not answer Ondrala's script within 0.4 seconds."},
        {"wrong-token", "KWin did not answer Ondrala's script within 0.4 seconds."},
        {"forged", "KWin did not answer Ondrala's script within 0.4 seconds."},
        {"late", "KWin did not answer Ondrala's script within 0.4 seconds."},
        {"refuse", "KWin did not load Ondrala's script: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Result<nlohmann::json> answer =
            scripts.run(std::string("// stand-in: ") + c.mode + "\nreturn 1;");
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.description(), c.says);
        // The next run gets its own answer, not a late one of the last.
        const Result<nlohmann::json> next = scripts.run("// stand-in: echo\n", {{"n", 2}});
        ASSERT_TRUE(next) << next.description();
        EXPECT_EQ(*next, (nlohmann::json{{"n", 2}}));
    }
    EXPECT_FALSE(calls().filter("unloadScript").isEmpty());
}

// A busy KWin that misses the second once: the script runs again and its
// answer counts.
TEST_F(KWinScriptsTest, AScriptNotAnsweredOnceIsRunOnceMore) {
    const Result<nlohmann::json> answer = scripts.run("// stand-in: once-silent\n", {{"n", 3}});
    ASSERT_TRUE(answer) << answer.description();
    EXPECT_EQ(*answer, (nlohmann::json{{"n", 3}}));
    EXPECT_EQ(calls().filter(QRegularExpression("^loadScript ")).size(), 2);
    EXPECT_EQ(calls().filter(QRegularExpression("^ran ")).size(), 2);
}

TEST_F(KWinScriptsTest, ALoadedScriptStaysUntilUnloadedAndALeftoverIsReplaced) {
    ASSERT_TRUE(scripts.load("ondrala-test-cover", "// stand-in: echo\n", 1));
    EXPECT_EQ(calls().filter("unloadScript ondrala-test-cover").size(), 1)
        << "a script of that name left by an earlier run goes first";
    EXPECT_EQ(calls().last(), "ran ondrala-test-cover");
    // Other scripts run beside it without running it again.
    ASSERT_TRUE(scripts.run("// stand-in: echo\n", 2));
    EXPECT_EQ(calls().filter("ran ondrala-test-cover").size(), 1);
    scripts.unload("ondrala-test-cover");
    EXPECT_EQ(calls().last(), "unloadScript ondrala-test-cover");
}

TEST(KWinScriptsWithoutKWin, SaysKWinIsNotRunning) {
    KWinScripts scripts{400ms};
    const Result<nlohmann::json> answer = scripts.run("return 1;");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.description(), "KWin is not running: no org.kde.KWin on the session bus.");
}

} // namespace
} // namespace ondrala::linux_desktop

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s KWIN_STAND_IN\n", argv[0]);
        return 2;
    }
    ondrala::linux_desktop::standInPath = argv[1];
    return RUN_ALL_TESTS();
}
