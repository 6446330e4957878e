// Every settings service behind one interface: each address goes to the
// service it names, reads come back in the order asked, and a run of writes
// to one service reaches it whole and in order, whatever else fails.
#include "platform/linux/desktop/common/LinuxSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ondrala::linux_desktop {
namespace {

// A service that answers each key's name as its value, remembers each
// request, and refuses the writes to `refused` keys.
class RecordingSettings : public DesktopSettings {
  public:
    // Kept outside the service because LinuxSettings takes the service over through a unique_ptr,
    // and the test still has to read the log afterwards. An inner vector is one call, so the tests
    // can check how keys were grouped as well as their order.
    struct Requests {
        std::vector<std::vector<std::string>> reads, changes;
        int changed = 0;
    };
    // Holds the log by reference, so the Requests object must still exist whenever a request
    // arrives.
    RecordingSettings(Requests& requests, std::set<std::string> refused = {},
                      bool readFails = false)
        : requests_(requests), refused_(std::move(refused)), readFails_(readFails) {}

    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) override {
        std::vector<std::string> keys;
        std::vector<SettingRead> values;
        for (const SettingAddress& address : addresses) {
            keys.push_back(address.key);
            // The store's name goes into the value so that an answer from the wrong service shows:
            // key x1 of xfconf reads as "xfconf:x1".
            values.emplace_back(SettingValue(address.store + ":" + address.key));
        }
        // Logged before the failure below, so a read that fails still counts as a request.
        requests_.reads.push_back(keys);
        if (readFails_)
            return Status::failure("the service did not answer");
        return values;
    }
    // Goes through change() as a run of one, so single writes and resets land in the same log. One
    // write gives one status, which is why front() has something to return.
    Status write(const SettingAddress& address, const SettingValue& value) override {
        return change({{address, value}}).front();
    }
    Status reset(const SettingAddress& address) override {
        return change({{address, std::nullopt}}).front();
    }
    // Returns one status per write, in the order given. A refused key fails by itself and the
    // writes after it are still handled.
    std::vector<Status> change(const std::vector<SettingWrite>& writes) override {
        std::vector<std::string> keys;
        std::vector<Status> results;
        for (const auto& [address, value] : writes) {
            keys.push_back(address.key);
            results.push_back(refused_.contains(address.key)
                                  ? Status::failure(address.key + " refused")
                                  : Status::success());
        }
        requests_.changes.push_back(keys);
        return results;
    }
    void changed() override { ++requests_.changed; }

  private:
    Requests& requests_;
    std::set<std::string> refused_;
    bool readFails_;
};

using Keys = std::vector<std::vector<std::string>>;

class LinuxSettingsTest : public ::testing::Test {
  protected:
    LinuxSettingsTest() {
        settings.add("xfconf",
                     std::make_unique<RecordingSettings>(xfconf, std::set<std::string>{"refused"}));
        settings.add("gsettings", std::make_unique<RecordingSettings>(gsettings));
    }
    // Declared before settings, so the logs are built before the services that refer to them and
    // destroyed after them.
    RecordingSettings::Requests xfconf, gsettings;
    LinuxSettings settings;
};

TEST_F(LinuxSettingsTest, ReadsOncePerServiceAndAnswersInTheOrderAsked) {
    // The two services alternate here. Their answers must be put back in the places asked for,
    // while each service sees a single call with both of its keys.
    const auto read = settings.read({{"xfconf", "c", "x1"},
                                     {"gsettings", "s", "g1"},
                                     {"xfconf", "c", "x2"},
                                     {"gsettings", "s", "g2"}});
    ASSERT_TRUE(read) << read.description();
    EXPECT_EQ(*read,
              (std::vector<SettingRead>{SettingValue("xfconf:x1"), SettingValue("gsettings:g1"),
                                        SettingValue("xfconf:x2"), SettingValue("gsettings:g2")}));
    EXPECT_EQ(xfconf.reads, (Keys{{"x1", "x2"}}));
    EXPECT_EQ(gsettings.reads, (Keys{{"g1", "g2"}}));
}

TEST_F(LinuxSettingsTest, AReadFailsWithAnUnknownServiceOrAFailedOne) {
    // One address with an unknown service fails the whole read, even though xfconf could answer
    // its own part. The message has to name the missing service.
    const auto unknown = settings.read({{"xfconf", "c", "x1"}, {"dconf", "d", "k"}});
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.description().find("dconf"), std::string::npos) << unknown.description();

    RecordingSettings::Requests failing;
    settings.add("plasma",
                 std::make_unique<RecordingSettings>(failing, std::set<std::string>{}, true));
    EXPECT_FALSE(settings.read({{"xfconf", "c", "x1"}, {"plasma", "1", "k"}}));
    // Nothing is asked of any service, so the empty read succeeds although the failing one is
    // still registered.
    EXPECT_TRUE(settings.read({}));
}

TEST_F(LinuxSettingsTest, WritesEachRunOfOneServiceWholeAndInOrder) {
    // Four runs come out of these six writes. x1 and refused reach xfconf in one call, g1 reaches
    // gsettings, the two dconf writes fail for want of a service, and x3 is a second xfconf call
    // because other services' writes stand between. Joining it to the first call would change the
    // order asked for.
    const std::vector<Status> results =
        settings.change({{{"xfconf", "c", "x1"}, SettingValue(1)},
                         {{"xfconf", "c", "refused"}, std::nullopt},
                         {{"gsettings", "s", "g1"}, SettingValue(2)},
                         {{"dconf", "d", "k"}, SettingValue(3)},
                         {{"dconf", "d", "k2"}, SettingValue(4)},
                         {{"xfconf", "c", "x3"}, SettingValue(5)}});
    std::vector<bool> succeeded;
    for (const Status& status : results)
        succeeded.push_back(static_cast<bool>(status));
    EXPECT_EQ(succeeded, (std::vector<bool>{true, false, true, false, false, true}));
    EXPECT_EQ(xfconf.changes, (Keys{{"x1", "refused"}, {"x3"}}));
    EXPECT_EQ(gsettings.changes, (Keys{{"g1"}}));
}

TEST_F(LinuxSettingsTest, WriteAndResetGoToTheServiceNamedAndChangedReachesEveryOne) {
    EXPECT_TRUE(settings.write({"gsettings", "s", "g1"}, SettingValue(1)));
    // A reset is logged and refused like a write, since the recording service passes both to
    // change().
    EXPECT_FALSE(settings.reset({"xfconf", "c", "refused"}));
    EXPECT_FALSE(settings.write({"dconf", "d", "k"}, SettingValue(1)));
    EXPECT_EQ(gsettings.changes, (Keys{{"g1"}}));
    EXPECT_EQ(xfconf.changes, (Keys{{"refused"}}));
    // Reaches both services once, including xfconf, whose one request in this test was refused.
    settings.changed();
    EXPECT_EQ(xfconf.changed, 1);
    EXPECT_EQ(gsettings.changed, 1);
}

} // namespace
} // namespace ondrala::linux_desktop
