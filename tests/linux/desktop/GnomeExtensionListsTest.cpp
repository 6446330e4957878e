// Turning one GNOME Shell extension off the way the shell does: out of the
// enabled list, into the disabled one, the user's other extensions kept where
// they were, and the lists written as GSettings' own text.
#include "platform/linux/desktop/gnome/GnomeExtensionLists.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace ondrala::linux_desktop {
namespace {

using List = std::vector<std::string>;

constexpr const char* icons = "ding@rastersoft.com";

// The list a GSettings text reads back as; nullopt for a text GSettings
// would not take for a list of strings.
std::optional<List> listIn(const SettingValue& value) {
    // A GSettings value travels as an object with its GVariant text under "gvariant"; a plain JSON
    // array is therefore refused here.
    if (!value.is_object() || !value.contains("gvariant") || !value["gvariant"].is_string())
        return std::nullopt;
    // Parsing with the type given matters for an empty list: the text [] alone does not say what
    // its elements are.
    const std::string text = value["gvariant"].get<std::string>();
    GVariant* parsed =
        g_variant_parse(G_VARIANT_TYPE_STRING_ARRAY, text.c_str(), nullptr, nullptr, nullptr);
    if (!parsed)
        return std::nullopt;
    List list;
    gsize length = 0;
    // The array belongs to the caller but the strings in it still belong to the variant. They are
    // copied first, then only the array is freed, and the variant is released last.
    const gchar** strings = g_variant_get_strv(parsed, &length);
    for (gsize i = 0; i < length; ++i)
        list.emplace_back(strings[i]);
    g_free(strings);
    g_variant_unref(parsed);
    return list;
}

// An empty list and nullopt mean different things here: the first is a list written as empty, the
// second a key for which no change may be made at all.
struct ListsCase {
    const char* name;
    List enabled, disabled;
    std::optional<List> enabledAfter, disabledAfter; // nullopt: left alone
};

// gtest finds this by the parameter's type and names a failing case with it, instead of dumping
// the struct's bytes.
void PrintTo(const ListsCase& c, std::ostream* out) {
    *out << c.name;
}

class ExtensionOff : public ::testing::TestWithParam<ListsCase> {};

TEST_P(ExtensionOff, ChangesOnlyTheListsThatDoNotSayOffYet) {
    const ListsCase& c = GetParam();
    const std::vector<SettingChange> changes = extensionOffChanges(icons, c.enabled, c.disabled);
    // Both start as nullopt and are filled only by a change for their key, so a needless write of
    // an unchanged list fails the comparison.
    std::optional<List> enabledAfter, disabledAfter;
    for (const SettingChange& change : changes) {
        ASSERT_EQ(change.address.store, "gsettings");
        ASSERT_EQ(change.address.group, "org.gnome.shell");
        const auto list = listIn(change.value);
        ASSERT_TRUE(list) << change.value.dump();
        if (change.address.key == "enabled-extensions")
            enabledAfter = list;
        else if (change.address.key == "disabled-extensions")
            disabledAfter = list;
        else
            ADD_FAILURE() << "unexpected key " << change.address.key;
    }
    EXPECT_EQ(enabledAfter, c.enabledAfter);
    EXPECT_EQ(disabledAfter, c.disabledAfter);
}

// In the first case the enabled list a@x, icons, b@x becomes a@x, b@x with its order kept, and
// icons goes to the end of the disabled list after c@x. With the name in both lists already, only
// the enabled one is written; with it in neither, only the disabled one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionOff,
    ::testing::Values(ListsCase{"EnabledAmongOthers",
                                {"a@x", icons, "b@x"},
                                {"c@x"},
                                List{"a@x", "b@x"},
                                List{"c@x", icons}},
                      ListsCase{"TheOnlyOneEnabled", {icons}, {}, List{}, List{icons}},
                      ListsCase{"EnabledBySessionModeOnly", {}, {}, std::nullopt, List{icons}},
                      ListsCase{"InBothLists", {icons}, {icons}, List{}, std::nullopt},
                      ListsCase{"OffAlready", {"a@x"}, {"c@x", icons}, std::nullopt, std::nullopt},
                      ListsCase{"NamesThatNeedQuoting",
                                {"it's@x", icons},
                                {"say \"hi\"@x"},
                                List{"it's@x"},
                                List{"say \"hi\"@x", icons}}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterized test sorts changes by key and would accept either order, so the order is
// pinned here.
TEST(ExtensionOff, ComesInOneOrderTheJournalPutsBackInReverse) {
    const auto changes = extensionOffChanges(icons, {icons}, {});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].address.key, "enabled-extensions");
    EXPECT_EQ(changes[1].address.key, "disabled-extensions");
}

} // namespace
} // namespace ondrala::linux_desktop
