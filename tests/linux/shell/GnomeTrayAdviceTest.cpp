// What Ondrala tells a GNOME user with no status items, from GNOME Shell's
// answers about each AppIndicator extension id and the folders on disk: the
// most hopeful state wins, the shell's silence is not taken for "not
// installed", and an extension installed while the shell runs waits for the
// next login.
#include "platform/linux/shell/GnomeTrayHost.h"

#include <gtest/gtest.h>

namespace ondrala::linux_shell {
namespace {

using Kind = AppIndicatorAdvice::Kind;
using Info = std::optional<QVariantMap>;

// The ids are taken from the production array by position. Index 0 and 1 here must match the order
// of infos and onDisk in the cases below, or the expected ids would be swapped.
const std::string debians = appIndicatorUuids[0];
const std::string upstreams = appIndicatorUuids[1];

// As the shell answers: its numbers are doubles.
Info state(double number, const QString& error = {}) {
    // The number stays a double inside the QVariant, so the code under test must cope with that
    // type and not just with integers.
    QVariantMap info{{QStringLiteral("state"), number}};
    // Without a text the key is left out altogether, so state(3) describes a reply that has no
    // "error" entry, not one with an empty entry.
    if (!error.isEmpty())
        info.insert(QStringLiteral("error"), error);
    return info;
}
// The shell did answer, with an empty map: it does not know this extension. The optional holds a
// value, unlike noAnswer below.
const Info unknown = QVariantMap();
// No reply came at all. Two of these give Unknown, whereas one of these with one empty map gives
// NotInstalled when nothing is on disk.
const Info noAnswer = std::nullopt;

// The two vectors run in parallel: element i of each speaks of the same extension id.
struct AdviceCase {
    const char* name;
    std::vector<Info> infos; // for Debian's id, then upstream's
    std::vector<bool> onDisk;
    // The kind, the id it concerns and the shell's reason; id and reason are empty where the kind
    // has none to give.
    AppIndicatorAdvice expected;
};

// Prints the case's name in failure messages instead of the struct's bytes.
void PrintTo(const AdviceCase& c, std::ostream* out) {
    *out << c.name;
}

class Advice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(Advice, FollowsWhatTheShellAndTheDiskSay) {
    const AdviceCase& c = GetParam();
    // Compares the whole advice, so a right kind with the wrong id or a lost reason fails too.
    EXPECT_EQ(adviseOnAppIndicator(c.infos, c.onDisk), c.expected);
}

// In these cases state 1 gives On, 2 and 6 give SwitchedOff, 3 and 4 give NotLoaded, and 5 gives
// AfterLogin. On beats SwitchedOff, which beats NotLoaded, whichever id comes first; among equals
// the first id is offered. For example, state 3 for Debian's id and 6 for upstream's yields
// SwitchedOff with upstream's id, and the text "boom" is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, Advice,
                         ::testing::Values(AdviceCase{"OnWinsOverAnEarlierOneSwitchedOff",
                                                      {state(2), state(1)},
                                                      {true, true},
                                                      {Kind::On, upstreams, {}}},
                                           AdviceCase{"SwitchedOffWinsOverOneInError",
                                                      {state(3, "boom"), state(6)},
                                                      {true, true},
                                                      {Kind::SwitchedOff, upstreams, {}}},
                                           AdviceCase{"TheFirstSwitchedOffIsOffered",
                                                      {state(2), state(2)},
                                                      {true, true},
                                                      {Kind::SwitchedOff, debians, {}}},
                                           AdviceCase{"OutOfDateCarriesTheShellsReason",
                                                      {unknown, state(4, "not for this version")},
                                                      {false, true},
                                                      {Kind::NotLoaded, upstreams,
                                                       "not for this version"}},
                                           AdviceCase{"AnErrorWithoutAReason",
                                                      {state(3), unknown},
                                                      {true, false},
                                                      {Kind::NotLoaded, debians, {}}},
                                           AdviceCase{"UnknownToTheShellButOnDisk",
                                                      {unknown, unknown},
                                                      {false, true},
                                                      {Kind::AfterLogin, upstreams, {}}},
                                           AdviceCase{"BeingDownloadedIsNeitherOnNorOff",
                                                      {state(5), unknown},
                                                      {true, false},
                                                      {Kind::AfterLogin, debians, {}}},
                                           AdviceCase{"OneAnswerIsEnoughToJudge",
                                                      {noAnswer, unknown},
                                                      {false, false},
                                                      {Kind::NotInstalled, {}, {}}},
                                           AdviceCase{"NowhereAtAll",
                                                      {unknown, unknown},
                                                      {false, false},
                                                      {Kind::NotInstalled, {}, {}}},
                                           AdviceCase{"ASilentShellIsNoProofOfAbsence",
                                                      {noAnswer, noAnswer},
                                                      {true, true},
                                                      {Kind::Unknown, {}, {}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdviceText, NamesTheExtensionOrThePackageToInstall) {
    // Someone who has to switch the extension on needs its id, so the text must carry it.
    const QString off = adviceText({Kind::SwitchedOff, debians, {}});
    EXPECT_TRUE(off.contains(QString::fromStdString(debians))) << off.toStdString();
    // The shell's reason is expected in parentheses, so that it reads as an addition to the
    // sentence.
    const QString notLoaded = adviceText({Kind::NotLoaded, upstreams, "too old"});
    EXPECT_TRUE(notLoaded.contains(QStringLiteral("(too old)"))) << notLoaded.toStdString();
    // With no id and no reason to show, the text must still name the package. NotLoaded is
    // included because that advice has to lead somewhere even when the shell gave no reason.
    for (Kind kind : {Kind::NotInstalled, Kind::Unknown, Kind::NotLoaded}) {
        const QString text = adviceText({kind, {}, {}});
        EXPECT_TRUE(text.contains(QString::fromLatin1(appIndicatorPackage))) << text.toStdString();
    }
}

} // namespace
} // namespace ondrala::linux_shell
