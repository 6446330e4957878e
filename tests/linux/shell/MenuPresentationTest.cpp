// The status item and its menu as Qt shows them, driven by the real delegate
// on the in-memory desktop.
#include "platform/linux/shell/MenuPresenter.h"
#include "platform/linux/shell/SymbolArtwork.h"
#include "platform/linux/shell/TrayStatusBar.h"
#include "platform/linux/shell/TrayStatusItem.h"
#include "tests/support/InMemoryDesktop.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>

namespace ondrala::linux_shell {
namespace {

using namespace std::chrono_literals;

// One colour for the status bar and for the presenters built directly in the later tests.
const QColor panelText(0xF2, 0xF2, 0xF2);

// The delegate on fake desktop services, but with the real tray item.
struct ShellOnMemoryDesktop {
    // Members are destroyed in reverse order, so the fixture lets go of the delegate first, while
    // the desktop, the symbols and the status bar it was given still exist.
    testing::InMemoryDesktop desktop;
    ShellSymbolCatalog symbols;
    // The status bar's callback is made before there is a delegate, so it looks here at the time
    // of each choice. Being weak, it does not keep the delegate alive, and a choice that comes
    // after the delegate has gone is dropped.
    std::weak_ptr<AppDelegate> target;
    TrayStatusBar statusBar{panelText, [this](const MenuItem& item) {
                                if (auto d = target.lock())
                                    d->perform(item);
                            }};
    std::shared_ptr<AppDelegate> delegate;

    // Stored preferences and the login item must be set before this call, because it both builds
    // and starts the delegate. item() and menu() can be used only after it.
    void launch() {
        desktop.screens.add("screen", "/usr/share/backgrounds/a.png");
        PlatformServices services = desktop.services(DesktopCapabilities{});
        // These two replace the in-memory services before the delegate is built from the struct,
        // so the menu ends up in a real QMenu.
        services.statusBar = statusBar;
        services.symbols = symbols;
        delegate = std::make_shared<AppDelegate>(services);
        // Set before the delegate starts, so the callback can find it from the first moment a menu
        // is up.
        target = delegate;
        delegate->applicationDidFinishLaunching();
    }
    TrayStatusItem& item() { return *dynamic_cast<TrayStatusItem*>(delegate->statusItem()); }
    QMenu& menu() { return item().menu(); }
};

// Lets queued menu choices reach the delegate.
void deliverChoices() {
    // A choice is queued by the click and runs from the event loop. The second round is for events
    // that were posted while the first one ran.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Searches depth first in menu order and returns the first match, testing an entry's own text
// before its submenu. So "Streaming" gives the parent entry, and "Navy" is found inside "Backdrop
// Color". Gives nullptr when nothing matches.
QAction* actionTitled(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = actionTitled(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

// The texts are not owned: expected rows point at literals, actual rows at the strings rowsOf()
// keeps.
struct Row {
    const char* text; // "-" for a separator
    bool enabled;
    int check; // -1 no check box, 0 empty box, 1 checked
    bool icon;
    const char* shortcut;
};

std::vector<Row> rowsOf(QMenu& menu) {
    std::vector<Row> rows;
    // Short strings hold their characters inside the object, so growing the vector would move them
    // and break pointers already handed out. The reserve prevents that while the total over all
    // calls stays within 1000. One menu case adds 32: 9, 4 and 3 titled rows with two strings
    // each.
    static std::vector<std::string> texts; // keeps the c_str()s alive
    texts.reserve(1000);
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            // A separator is given fixed values whatever Qt reports for it, so every expected
            // table can write the same row.
            rows.push_back({"-", true, -1, false, ""});
            continue;
        }
        texts.push_back(a->text().toStdString());
        const char* text = texts.back().c_str();
        // toString() uses the portable form by default, so "Ctrl+L" does not depend on the
        // language of the machine.
        texts.push_back(a->shortcut().toString().toStdString());
        rows.push_back({text, a->isEnabled(), a->isCheckable() ? int(a->isChecked()) : -1,
                        !a->icon().isNull(), texts.back().c_str()});
    }
    return rows;
}

void expectRows(QMenu& menu, const std::vector<Row>& expected, const char* what) {
    const std::vector<Row> actual = rowsOf(menu);
    // Stops before the loop could index past the shorter list. The assertion leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::string(what) + " row " + std::to_string(i + 1));
        EXPECT_STREQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].enabled, expected[i].enabled);
        EXPECT_EQ(actual[i].check, expected[i].check);
        EXPECT_EQ(actual[i].icon, expected[i].icon);
        EXPECT_STREQ(actual[i].shortcut, expected[i].shortcut);
    }
}

struct MenuCase {
    const char* name;
    // With nullopt no preference is stored, and the delegate's own default colour is what shows.
    std::optional<std::string> storedColor;
    bool live;
    bool loginEnabled;
    std::vector<Row> rows;
    const char* checkedPalette;
    const char* toolTip;
};

// GoogleTest finds this by argument type and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuStates : public ::testing::TestWithParam<MenuCase> {};

// Each case seeds the desktop, launches, goes live if asked, and then compares the whole menu, the
// colour submenu, the tooltip and the streaming submenus.
TEST_P(MenuStates, ShowTheCoreMenuInTheOneTrayMenu) {
    const MenuCase& c = GetParam();
    ShellOnMemoryDesktop shell;
    if (c.storedColor)
        shell.desktop.preferences.values["color"] = *c.storedColor;
    shell.desktop.loginItem.enabled = c.loginEnabled;
    shell.launch();
    // Taken before going live, so the comparison below shows that the switch to live kept the same
    // QMenu.
    QMenu* const firstMenu = &shell.menu();
    if (c.live) {
        shell.delegate->toggleLive();
        ASSERT_TRUE(shell.delegate->isLive());
    }

    // The tray keeps the menu it was given at the start.
    EXPECT_EQ(shell.item().trayIcon().contextMenu(), firstMenu);
    expectRows(shell.menu(), c.rows, c.name);

    QAction* backdrop = actionTitled(shell.menu(), "Backdrop Color");
    ASSERT_NE(backdrop, nullptr);
    ASSERT_NE(backdrop->menu(), nullptr);
    std::vector<std::string> names, represented;
    for (QAction* a : backdrop->menu()->actions()) {
        names.push_back(a->text().toStdString());
        const MenuItem* item = MenuPresenter::itemOf(a);
        ASSERT_NE(item, nullptr);
        // The palette name travels in representedObject beside the visible title; the two lists
        // are both compared with the palette, order included.
        represented.push_back(item->representedObject.value_or("<none>"));
        EXPECT_FALSE(a->icon().isNull()) << names.back() << " has no swatch";
        // Compared in both directions for each colour, so the expected one must be checked and the
        // other eight must not.
        EXPECT_EQ(a->isChecked(), names.back() == c.checkedPalette) << names.back();
    }
    const std::vector<std::string> palette{"Dark Grey",   "Charcoal",    "Black",
                                           "Medium Grey", "Slate",       "Navy",
                                           "Deep Teal",   "Deep Purple", "Burgundy"};
    EXPECT_EQ(names, palette);
    EXPECT_EQ(represented, palette);
    EXPECT_EQ(shell.item().trayIcon().toolTip().toStdString(), c.toolTip);

    // A desktop without a do-not-disturb Ondrala knows: the switch is shown
    // but cannot be used, and the reason is under it.
    QAction* streaming = actionTitled(shell.menu(), "Streaming");
    ASSERT_NE(streaming, nullptr);
    ASSERT_NE(streaming->menu(), nullptr);
    expectRows(*streaming->menu(),
               {{"Silence Notifications When Live", false, 1, false, ""},
                {"This desktop's notifications can't be silenced", false, -1, false, ""},
                {"Keep Screen Awake When Live", true, 1, false, ""},
                {"-", true, -1, false, ""},
                {"Follow OBS", true, -1, false, ""}},
               "Streaming");
    // One choice checked, each a check box so the others read as choices.
    QAction* follow = actionTitled(shell.menu(), "Follow OBS");
    // The search goes into submenus, so this entry is found although it sits inside "Streaming".
    ASSERT_NE(follow, nullptr);
    ASSERT_NE(follow->menu(), nullptr);
    expectRows(*follow->menu(),
               {{"Off", true, 1, false, ""},
                {"While Streaming", true, 0, false, ""},
                {"While Streaming or Recording", true, 0, false, ""}},
               "Follow OBS");
}

// The same in all three cases: with nothing stored the three switches are on, and neither going
// live nor the colour changes them.
const std::vector<Row> optionRows = {
    {"Hide Other Apps When Live", true, 1, false, ""},
    {"Blink Red When Live", true, 1, false, ""},
    {"Hide Desktop Icons When Live", true, 1, false, ""},
    {"Streaming", true, -1, false, ""},
};

// Builds the twelve root rows: four from the arguments and separators, the colour entry, the four
// options, then login, a separator and quit. Only the header, the live row, the login check and
// the quit row vary.
std::vector<Row> menuRows(Row header, Row live, bool login, Row quit) {
    std::vector<Row> rows{header, {"-", true, -1, false, ""}, live, {"-", true, -1, false, ""}};
    rows.push_back({"Backdrop Color", true, -1, true, ""});
    rows.insert(rows.end(), optionRows.begin(), optionRows.end());
    rows.push_back({"Open at Login", true, login ? 1 : 0, false, ""});
    rows.push_back({"-", true, -1, false, ""});
    rows.push_back(quit);
    return rows;
}

// Nothing stored, a known colour, and a name outside the palette: "Plaid" must become "Dark Grey"
// in the header, the check mark and the tooltip alike.
INSTANTIATE_TEST_SUITE_P(
    Shell, MenuStates,
    ::testing::Values(
        MenuCase{"fresh, not live", std::nullopt, false, false,
                 menuRows({"○ Off", false, -1, false, ""}, {"Go Live", true, -1, true, "Ctrl+L"},
                          false, {"Quit Ondrala", true, -1, false, "Ctrl+Q"}),
                 "Dark Grey", "Ondrala is off"},
        MenuCase{"live on Navy, login on", "Navy", true, true,
                 menuRows({"● LIVE — Navy backdrop", false, -1, false, ""},
                          {"End Live (restore desktop)", true, -1, true, "Ctrl+L"}, true,
                          {"Quit (restores desktop first)", true, -1, false, "Ctrl+Q"}),
                 "Navy", "LIVE\nOndrala is ON (Navy)"},
        MenuCase{"unknown colour falls back", "Plaid", true, false,
                 menuRows({"● LIVE — Dark Grey backdrop", false, -1, false, ""},
                          {"End Live (restore desktop)", true, -1, true, "Ctrl+L"}, false,
                          {"Quit (restores desktop first)", true, -1, false, "Ctrl+Q"}),
                 "Dark Grey", "LIVE\nOndrala is ON (Dark Grey)"}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in a parameter name, so "fresh,
        // not live" becomes "fresh__not_live". The names must stay distinct after this.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// Choosing items goes through the delegate; the same QMenu and the same
// actions then show the new state (what keeps the panel's copy alive).
TEST(MenuChoices, ReachTheDelegateAndUpdateTheSameActions) {
    ShellOnMemoryDesktop shell;
    shell.launch();
    // A QPointer turns null when its object is deleted, so a menu that was rebuilt instead of
    // updated fails a check rather than leaving a dangling pointer.
    QPointer<QAction> goLive = actionTitled(shell.menu(), "Go Live");
    QPointer<QAction> navy = actionTitled(shell.menu(), "Navy");
    QPointer<QAction> blink = actionTitled(shell.menu(), "Blink Red When Live");
    ASSERT_TRUE(goLive && navy && blink);

    navy->trigger();
    deliverChoices();
    EXPECT_EQ(shell.desktop.preferences.values.at("color"), PreferenceValue(std::string("Navy")));
    EXPECT_TRUE(navy->isChecked());
    EXPECT_FALSE(actionTitled(shell.menu(), "Dark Grey")->isChecked());

    blink->trigger();
    deliverChoices();
    // The switch starts out on, so the first choice stores false.
    EXPECT_EQ(shell.desktop.preferences.values.at("blink"), PreferenceValue(false));
    EXPECT_FALSE(blink->isChecked());

    goLive->trigger();
    deliverChoices();
    EXPECT_TRUE(shell.delegate->isLive());
    ASSERT_TRUE(goLive); // updated in place, not replaced
    EXPECT_EQ(goLive->text(), "End Live (restore desktop)");

    // The same action now carries the opposite command, so its link to the menu data has to be
    // updated along with its text.
    goLive->trigger(); // now "End Live"
    deliverChoices();
    EXPECT_FALSE(shell.delegate->isLive());
    EXPECT_EQ(goLive->text(), "Go Live");
}

// A choice that leads to no redraw leaves the check mark as the data says,
// not flipped by Qt.
TEST(MenuChoices, CheckMarkFollowsTheDataNotTheClick) {
    QMenu menu;
    std::vector<MenuItem> chosen;
    // The callback only records the choice and never calls show() again, so nothing but the
    // presenter itself can put the check mark back after Qt has flipped it.
    MenuPresenter presenter(menu, panelText, [&](const MenuItem& item) { chosen.push_back(item); });
    MenuItem option;
    option.title = "Hide Other Apps When Live";
    option.action = MenuAction::ToggleHideApps;
    option.state = true;
    presenter.show(Menu{{option}});
    menu.actions().first()->trigger();
    EXPECT_TRUE(menu.actions().first()->isChecked());
    EXPECT_TRUE(chosen.empty()) << "the command runs from the event loop, not inside the click";
    deliverChoices();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].action, MenuAction::ToggleHideApps);
}

// A menu of another shape is cleared and refilled in the same QMenu, its old
// submenus deleted.
TEST(MenuChoices, NewShapeRefillsTheSameMenu) {
    QMenu menu;
    MenuPresenter presenter(menu, panelText, [](const MenuItem&) {});
    auto sub = std::make_shared<Menu>();
    MenuItem inner;
    inner.title = "Inner";
    sub->items.push_back(inner);
    MenuItem parent;
    parent.title = "Parent";
    parent.submenu = sub;
    presenter.show(Menu{{parent}});
    QPointer<QMenu> oldSubmenu = menu.actions().first()->menu();
    ASSERT_TRUE(oldSubmenu);

    MenuItem a, b;
    a.title = "A";
    b.title = "B";
    presenter.show(Menu{{a, MenuItem::separator(), b}});
    // No event loop runs between show() and this check, so the submenu must be deleted within
    // show(); a deferred delete would still leave it here.
    EXPECT_FALSE(oldSubmenu) << "the old submenu is left behind";
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), "A");
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[2]->text(), "B");
}

struct ShortcutCase {
    const char* key;
    std::uint32_t mask;
    const char* text;
};

// Letters come out in upper case, and an empty key gives no text even with a modifier set.
TEST(MenuShortcuts, CommandBecomesCtrl) {
    const ShortcutCase cases[] = {
        {"l", commandModifierMask, "Ctrl+L"},
        {"q", commandModifierMask, "Ctrl+Q"},
        {"", commandModifierMask, ""},
        {"k", commandModifierMask | 0x20000, "Ctrl+Shift+K"},
        {"x", 0x80000, "Alt+X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcutText(c.key, c.mask).toStdString(), c.text) << c.key << " " << c.mask;
}

} // namespace
} // namespace ondrala::linux_shell
