// The tray item and its menu as a panel reads them from the bus: the test
// plays the panel with Qt's own D-Bus client (a connection of its own, on
// Qt's D-Bus thread) against the exports on this thread's event loop, and
// plays the StatusNotifierWatcher too. Runs on a private session bus
// (dbus-run-session, see CMakeLists.txt).
#include "platform/linux/shell/ImageIcons.h"
#include "platform/linux/shell/MenuPresenter.h"
#include "platform/linux/shell/TrayStatusItem.h"
#include "platform/linux/shell/tray/DBusMenuExport.h"
#include "platform/linux/shell/tray/MainLoopBus.h"
#include "platform/linux/shell/tray/StatusNotifierExport.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

namespace ondrala::linux_shell {
namespace {

// The same colour goes to the tray item and to iconForImage() for the expected picture, so the two
// can be compared pixel by pixel.
const QColor panelText(0xF2, 0xF2, 0xF2);
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int patienceMs = 20000; // only a guard against a hang

// One call from the panel's side, waited for on this thread's event loop
// (which serves the exports meanwhile). Signals sent before the reply have
// been delivered to their receivers when it returns.
QDBusMessage ask(const QString& service, const QString& path, const QString& interface,
                 const QString& method, const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    // Must not be a blocking call: the exports answer on this thread, which would then be waiting
    // for itself.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, patienceMs))
        << method.toStdString() << " was not answered";
    // Signals arrive on Qt's D-Bus thread and are posted to their receivers here. This hands over
    // those already posted, so a test can count signals right after an ask().
    QCoreApplication::sendPostedEvents();
    return pending.reply();
}

// A menu node of GetLayout's answer.
struct Node {
    // The root of a menu has id 0, so -1 stands for a node that was never read.
    int id = -1;
    QVariantMap properties;
    std::vector<Node> children;
};

// Reads the id, the properties and then the children, in the order they have in the message,
// because a QDBusArgument can only be read forwards. Calls itself for each child.
Node readNode(const QDBusArgument& arg) {
    Node node;
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        // D-Bus has no recursive types, so each child comes wrapped in a variant and has to be
        // unwrapped before it can be read as a node.
        QDBusVariant child;
        arg >> child;
        node.children.push_back(readNode(qvariant_cast<QDBusArgument>(child.variant())));
    }
    arg.endArray();
    arg.endStructure();
    return node;
}

struct Layout {
    uint revision = 0;
    Node root;
};

// Asks from the root (0) without a depth limit (-1). An empty list of names means all properties.
Layout layoutOf(const QString& service, const QStringList& names = {}) {
    const QDBusMessage reply =
        ask(service, QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("GetLayout"),
            {0, -1, QVariant::fromValue(names)});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // A function that returns a value cannot use ASSERT, so a bad reply gives an empty layout.
    // Callers find no children or no label in it and fail there.
    if (reply.arguments().size() != 2)
        return {};
    return {reply.arguments()[0].toUInt(),
            readNode(qvariant_cast<QDBusArgument>(reply.arguments()[1]))};
}

// Searches depth first. The result points into the tree it was given, so that Layout must outlive
// it, and it is nullptr when no entry has the label.
const Node* nodeLabelled(const Node& node, const QString& label) {
    if (node.properties.value(QStringLiteral("label")).toString() == label)
        return &node;
    for (const Node& child : node.children) {
        if (const Node* found = nodeLabelled(child, label))
            return found;
    }
    return nullptr;
}

// The signals of one name from the exports' connection.
class SignalLog : public QObject {
    Q_OBJECT
  public:
    // Create it before the change under test, as signals sent earlier are not recorded. The SLOT()
    // form needs this class's meta-object, hence the .moc include at the end.
    SignalLog(const QString& sender, const QString& path, const QString& interface,
              const QString& name) {
        EXPECT_TRUE(QDBusConnection::sessionBus().connect(sender, path, interface, name, this,
                                                          SLOT(record(QDBusMessage))));
    }
    // Filled from posted events on the thread the log was created on, so the tests read it without
    // a lock.
    std::vector<QDBusMessage> seen;

  public slots:
    void record(const QDBusMessage& message) { seen.push_back(message); }
};

// The panel's StatusNotifierWatcher: owns the watcher's name on a connection
// of its own and notes every item registered with it.
class StandInWatcher : public QDBusVirtualObject {
  public:
    explicit StandInWatcher(const QString& connectionName)
        : name_(connectionName),
          connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)) {
        // The object is in place before the name is claimed, so an item that registers as soon as
        // the name appears finds someone to answer.
        connection_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this);
        EXPECT_TRUE(connection_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }
    ~StandInWatcher() override {
        connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        // The connection closes only when its last reference goes, which is connection_ itself,
        // just after this body. The bus then gives up the watcher's name, and that is how an item
        // learns that the panel has gone.
        QDBusConnection::disconnectFromBus(name_);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells Qt that the call was not handled here.
        if (message.member() != QLatin1String("RegisterStatusNotifierItem"))
            return false;
        {
            // registered() takes the same lock, so this handler may run on another thread than the
            // test. The lock is released before the reply is sent.
            std::lock_guard lock(mutex_);
            registered_.push_back(message.arguments().value(0).toString());
        }
        connection.send(message.createReply());
        return true;
    }
    std::vector<QString> registered() {
        // Returns a copy, so the caller can look through it while further registrations come in.
        std::lock_guard lock(mutex_);
        return registered_;
    }

  private:
    // Must stay above connection_, whose initialiser reads it.
    QString name_;
    QDBusConnection connection_;
    std::mutex mutex_;
    std::vector<QString> registered_;
};

// A menu with every kind of entry the panel draws differently.
struct KindsOfEntries {
    // Must come first: the initialisers below run in declaration order and add to it. Their order
    // is also the order of the entries, which the test reads by index from 0 to 4. The menu owns
    // the actions, so the pointers are good as long as it lives.
    QMenu menu;
    // In Qt's notation the single & marks O as the access key, and && stands for one visible
    // ampersand.
    QAction* open = menu.addAction(QStringLiteral("&Open && Save"));
    QAction* line = menu.addSeparator();
    QAction* blink = menu.addAction(QStringLiteral("Blink"));
    QAction* off = menu.addAction(QStringLiteral("Off"));
    QMenu* colours = menu.addMenu(QStringLiteral("Colours"));
    QAction* grey = colours->addAction(QStringLiteral("Grey"));
    QAction* navy = colours->addAction(QStringLiteral("Navy"));

    KindsOfEntries() {
        open->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
        open->setIcon(iconForImage(Image{SwatchImage{Color::srgb(0.8, 0.1, 0.1)}}, panelText));
        blink->setCheckable(true);
        blink->setChecked(true);
        off->setEnabled(false);
        navy->setCheckable(true);
    }
};

TEST(DBusMenuExport, LaysOutEveryKindOfEntryAsQtDid) {
    auto bus = MainLoopBus::connectSession();
    ASSERT_TRUE(bus);
    KindsOfEntries entries;
    // Declared after the bus and the menu it is given, so it is destroyed before them.
    DBusMenuExport exported(*bus, entries.menu);
    const QString service = QString::fromStdString(bus->uniqueName());

    const Layout layout = layoutOf(service);
    EXPECT_EQ(layout.root.id, 0);
    EXPECT_EQ(layout.root.properties.value("children-display").toString(), "submenu");
    ASSERT_EQ(layout.root.children.size(), 5u);

    const Node& open = layout.root.children[0];
    // The access key changes from Qt's & to the underscore of the menu protocol, while the doubled
    // ampersand is passed on as written.
    EXPECT_EQ(open.properties.value("label").toString(), "_Open && Save");
    EXPECT_EQ(open.properties.value("enabled").toBool(), true);
    // The icon is sent as a whole PNG file, recognised here by its first bytes.
    EXPECT_TRUE(open.properties.value("icon-data").toByteArray().startsWith("\x89PNG"));
    // A shortcut is a list of key presses, each a list of key names, so Ctrl+L is one press of two
    // keys, with Ctrl spelt "Control".
    QList<QStringList> shortcut;
    open.properties.value("shortcut").value<QDBusArgument>() >> shortcut;
    EXPECT_EQ(shortcut, QList<QStringList>({{"Control", "L"}}));
    // An entry without a check box has no toggle properties at all. That differs from Navy below,
    // which has a box and reports the state 0.
    EXPECT_FALSE(open.properties.contains("toggle-type"));

    const Node& line = layout.root.children[1];
    EXPECT_EQ(line.properties.value("type").toString(), "separator");
    EXPECT_FALSE(line.properties.contains("label"));

    const Node& blink = layout.root.children[2];
    EXPECT_EQ(blink.properties.value("toggle-type").toString(), "checkmark");
    EXPECT_EQ(blink.properties.value("toggle-state").toInt(), 1);

    const Node& off = layout.root.children[3];
    EXPECT_EQ(off.properties.value("enabled").toBool(), false);
    EXPECT_FALSE(off.properties.contains("icon-data"));

    const Node& colours = layout.root.children[4];
    EXPECT_EQ(colours.properties.value("children-display").toString(), "submenu");
    ASSERT_EQ(colours.children.size(), 2u);
    EXPECT_EQ(colours.children[0].properties.value("label").toString(), "Grey");
    EXPECT_EQ(colours.children[1].properties.value("toggle-state").toInt(), 0);

    // Every id names one entry, and each entry's id is the one its own
    // properties are read by.
    std::vector<int> ids;
    for (const Node& child : layout.root.children)
        ids.push_back(child.id);
    for (const Node& child : colours.children)
        ids.push_back(child.id);
    // std::unique only drops equal neighbours, so the copy is sorted first. Seven ids go in, five
    // from the root and two from the submenu, and all must remain.
    std::vector<int> distinct = ids;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Only checked for not being an error; the value itself is read through GetProperty next.
    const QDBusMessage group = ask(service, "/MenuBar", menuInterface, "GetGroupProperties",
                                   {QVariant::fromValue(QList<int>{colours.children[1].id}),
                                    QVariant::fromValue(QStringList{"label"})});
    EXPECT_NE(group.type(), QDBusMessage::ErrorMessage) << group.errorMessage().toStdString();
    const QDBusMessage label = ask(service, "/MenuBar", menuInterface, "GetProperty",
                                   {colours.children[1].id, QStringLiteral("label")});
    ASSERT_EQ(label.arguments().size(), 1);
    EXPECT_EQ(label.arguments()[0].value<QDBusVariant>().variant().toString(), "Navy");

    // Named properties alone, when names are given (as panels ask for labels).
    const Layout labels = layoutOf(service, {QStringLiteral("label")});
    ASSERT_EQ(labels.root.children.size(), 5u);
    EXPECT_EQ(labels.root.children[0].properties.keys(), QStringList{"label"});
    // The separator is still listed, but it has no label, so nothing is left of it once the
    // properties are filtered.
    EXPECT_TRUE(labels.root.children[1].properties.isEmpty());
}

// Gives one entry per title, a separator, and on request "More" with "Quit" inside. Calls with the
// same number of titles and the same flag give menus of the same shape, which the tests use to
// choose between an update in place and a refill. Only "Quit" has another action than ToggleBlink,
// so a click on it can be told apart.
Menu menuTitled(std::vector<std::string> titles, bool withSubmenu) {
    Menu menu;
    for (std::string& title : titles) {
        MenuItem item;
        item.title = std::move(title);
        item.action = MenuAction::ToggleBlink;
        menu.items.push_back(std::move(item));
    }
    menu.items.push_back(MenuItem::separator());
    if (withSubmenu) {
        MenuItem more;
        more.title = "More";
        auto inner = std::make_shared<Menu>();
        MenuItem quit;
        quit.title = "Quit";
        quit.action = MenuAction::Quit;
        inner->items.push_back(quit);
        more.submenu = inner;
        menu.items.push_back(more);
    }
    return menu;
}

struct PresentedMenu {
    // The member order matters: the export goes first at the end, then the presenter, and the menu
    // and the bus only after them.
    std::unique_ptr<MainLoopBus> bus = MainLoopBus::connectSession();
    QMenu menu;
    std::vector<MenuItem> chosen;
    // The callback holds this object's address, so the struct must stay where it was built.
    MenuPresenter presenter{menu, panelText,
                            [this](const MenuItem& item) { chosen.push_back(item); }};
    std::unique_ptr<DBusMenuExport> exported;
    QString service;

    PresentedMenu() {
        // Without a bus the export stays null. Checking it in a test therefore covers a failed
        // connection too.
        if (!bus)
            return;
        // Filled before it is exported, so this first filling is not a change the export would
        // have to announce.
        presenter.show(menuTitled({"Go Live", "Blink"}, true));
        exported = std::make_unique<DBusMenuExport>(*bus, menu);
        service = QString::fromStdString(bus->uniqueName());
    }
};

TEST(DBusMenuExport, KeepsIdsWhenTheMenuIsUpdatedInPlaceAndSaysSoOnce) {
    PresentedMenu shown;
    ASSERT_TRUE(shown.exported);
    // Both logs are in place before the menu changes, so that one signal can be counted and the
    // absence of the other means something.
    SignalLog properties(shown.service, "/MenuBar", menuInterface, "ItemsPropertiesUpdated");
    SignalLog layouts(shown.service, "/MenuBar", menuInterface, "LayoutUpdated");
    const Layout before = layoutOf(shown.service);
    const Node* goLive = nodeLabelled(before.root, "Go Live");
    const Node* quit = nodeLabelled(before.root, "Quit");
    ASSERT_TRUE(goLive && quit);
    const int goLiveId = goLive->id;
    const int quitId = quit->id;

    // Same shape, new titles: the presenter changes the actions in place.
    Menu renamed = menuTitled({"End Live", "Blink"}, true);
    // A second change in the same show(), on "Blink", to see that both entries travel in one
    // signal.
    renamed.items[1].state = true;
    shown.presenter.show(renamed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !properties.seen.empty(); }, patienceMs));
    // Besides the layout, this call brings in any signal sent before its reply. A second
    // ItemsPropertiesUpdated would therefore be in the log when it is counted below.
    const Layout after = layoutOf(shown.service);

    // The revision counts changes of structure; new titles and states leave it alone.
    EXPECT_EQ(after.revision, before.revision);
    const Node* endLive = nodeLabelled(after.root, "End Live");
    ASSERT_TRUE(endLive);
    EXPECT_EQ(endLive->id, goLiveId);
    ASSERT_TRUE(nodeLabelled(after.root, "Quit"));
    EXPECT_EQ(nodeLabelled(after.root, "Quit")->id, quitId);

    // Both changed entries in one signal, with their new properties.
    EXPECT_TRUE(layouts.seen.empty());
    ASSERT_EQ(properties.seen.size(), 1u);
    const QDBusArgument updated = qvariant_cast<QDBusArgument>(properties.seen[0].arguments()[0]);
    std::map<int, QVariantMap> byId;
    // The first argument is a list of pairs, an id and its changed properties. They are gathered
    // by id, so the test does not depend on their order.
    updated.beginArray();
    while (!updated.atEnd()) {
        int id = 0;
        QVariantMap values;
        updated.beginStructure();
        updated >> id >> values;
        updated.endStructure();
        byId[id] = values;
    }
    updated.endArray();
    ASSERT_TRUE(byId.count(goLiveId));
    EXPECT_EQ(byId[goLiveId].value("label").toString(), "End Live");
    const Node* blink = nodeLabelled(after.root, "Blink");
    ASSERT_TRUE(blink && byId.count(blink->id));
    EXPECT_EQ(byId[blink->id].value("toggle-state").toInt(), 1);
}

TEST(DBusMenuExport, ARefillIsANewRevision) {
    PresentedMenu shown;
    ASSERT_TRUE(shown.exported);
    SignalLog layouts(shown.service, "/MenuBar", menuInterface, "LayoutUpdated");
    const Layout before = layoutOf(shown.service);

    // Both menus have four root entries, but the third changes from a separator to "Hide Icons"
    // and the fourth from "More" to a separator, so the old actions cannot simply be renamed.
    shown.presenter.show(menuTitled({"Go Live", "Blink", "Hide Icons"}, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layouts.seen.empty(); }, patienceMs));
    const Layout after = layoutOf(shown.service);

    ASSERT_EQ(layouts.seen.size(), 1u);
    const uint announced = layouts.seen[0].arguments()[0].toUInt();
    EXPECT_GT(announced, before.revision);
    // The layout read after the signal carries the announced number, so a panel can tell that it
    // has caught up.
    EXPECT_EQ(after.revision, announced);
    EXPECT_TRUE(nodeLabelled(after.root, "Hide Icons"));
    EXPECT_FALSE(nodeLabelled(after.root, "Quit"));
}

TEST(DBusMenuExport, AClickReachesTheHandlerFromTheEventLoop) {
    PresentedMenu shown;
    ASSERT_TRUE(shown.exported);
    const Layout layout = layoutOf(shown.service);
    const Node* quit = nodeLabelled(layout.root, "Quit");
    ASSERT_TRUE(quit);

    // The arguments are the entry's id, the kind of event, its data and a timestamp; the last two
    // are only placeholders here.
    const QDBusMessage reply =
        ask(shown.service, "/MenuBar", menuInterface, "Event",
            {quit->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The reply may come before the handler has run, since the choice goes through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.chosen.empty(); }, patienceMs));
    ASSERT_EQ(shown.chosen.size(), 1u);
    EXPECT_EQ(shown.chosen[0].action, MenuAction::Quit);
}

// The pixels of an IconPixmap entry: ARGB, each pixel in network byte order.
QImage imageOf(int width, int height, const QByteArray& argb) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows follow one another without padding, four bytes a pixel. At 22 pixels wide, the
            // pixel (11, 11) starts at byte (11 * 22 + 11) * 4 = 1012. Reading single bytes makes
            // the result independent of the machine's byte order.
            const auto* p = reinterpret_cast<const uchar*>(argb.constData()) + (y * width + x) * 4;
            // qRgba() takes alpha last, while the message has it first.
            image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
        }
    }
    return image;
}

struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};

// Takes the reply to GetAll, a map of all the item's properties, and reads the list of sizes from
// IconPixmap. A reply without arguments, such as a failed call may give, yields an empty list.
std::vector<Pixmap> iconPixmapOf(const QDBusMessage& getAll) {
    std::vector<Pixmap> pixmaps;
    if (getAll.arguments().isEmpty())
        return pixmaps;
    const QDBusArgument all = qvariant_cast<QDBusArgument>(getAll.arguments()[0]);
    QVariantMap properties;
    all >> properties;
    const QDBusArgument list = properties.value("IconPixmap").value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Pixmap pixmap;
        list.beginStructure();
        list >> pixmap.width >> pixmap.height >> pixmap.argb;
        list.endStructure();
        pixmaps.push_back(pixmap);
    }
    list.endArray();
    return pixmaps;
}

const Image liveDot{
    SymbolImage{"record.circle.fill", "Live", Color::named(SystemColor::Red), false}};
// Has no colour of its own, unlike the red dot above, so the two give different pixels.
const Image offSymbol{SymbolImage{"record.circle", "Off", std::nullopt, true}};

TEST(StatusNotifierExport, ANewImageIsOneNewIconAndTheNextReadGivesItsPixels) {
    // On the bus before the item exists, so the item finds a watcher as soon as it is shown.
    StandInWatcher watcher(QStringLiteral("watcher-for-icons"));
    auto bus = MainLoopBus::connectSession();
    ASSERT_TRUE(bus);
    TrayStatusItem item(panelText, nullptr, std::move(bus));
    // Given a bus, the item exports itself; given none, it falls back to Qt's tray icon, as a
    // later test shows.
    ASSERT_TRUE(item.statusNotifier());
    item.setImage(offSymbol);
    item.setMenu(menuTitled({"Go Live"}, false));
    const QString service = QString::fromStdString(item.statusNotifier()->serviceName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registered().empty(); }, patienceMs));
    EXPECT_EQ(watcher.registered()[0], service);
    // Connected after the off symbol was set, because the change to the live dot is what is being
    // counted.
    SignalLog newIcons(service, "/StatusNotifierItem", itemInterface, "NewIcon");
    const QDBusMessage first = ask(service, "/StatusNotifierItem",
                                   "org.freedesktop.DBus.Properties", "GetAll", {itemInterface});
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();

    item.setImage(liveDot);
    item.setImage(liveDot); // shown already: not announced again
    ASSERT_TRUE(QTest::qWaitFor([&] { return !newIcons.seen.empty(); }, patienceMs));
    // Also brings in signals sent before its reply, so a second NewIcon from the repeated
    // setImage() would be seen by the count.
    const QDBusMessage live = ask(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                  "GetAll", {itemInterface});

    EXPECT_EQ(newIcons.seen.size(), 1u);
    const std::vector<Pixmap> pixmaps = iconPixmapOf(live);
    ASSERT_FALSE(pixmaps.empty());
    const Pixmap& small = pixmaps.front();
    EXPECT_EQ(small.width, 22);
    EXPECT_EQ(small.height, 22);
    // Four bytes for each of 484 pixels, 1936 in all. Checked before the test reads at a fixed
    // offset.
    ASSERT_EQ(small.argb.size(), 22 * 22 * 4);
    // The middle of the red dot: opaque, red well above green, alpha first.
    const auto* middle =
        reinterpret_cast<const uchar*>(small.argb.constData()) + (11 * 22 + 11) * 4;
    EXPECT_EQ(middle[0], 0xff);
    EXPECT_GT(middle[1], middle[2] + 100);
    // And every pixel as the icon paints itself at that size.
    const QImage expected = iconForImage(liveDot, panelText)
                                .pixmap(QSize(22, 22), 1.0)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(imageOf(small.width, small.height, small.argb), expected);
    // The off symbol's pixels are gone.
    const std::vector<Pixmap> offPixmaps = iconPixmapOf(first);
    ASSERT_FALSE(offPixmaps.empty());
    EXPECT_NE(offPixmaps.front().argb, small.argb);

    // The tooltip is the title above the text.
    item.setTitle(" LIVE");
    item.setToolTip("Ondrala is ON");
    const QDBusMessage tip = ask(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                 "Get", {itemInterface, QStringLiteral("ToolTip")});
    ASSERT_EQ(tip.arguments().size(), 1);
    const QDBusArgument tipStruct =
        qvariant_cast<QDBusArgument>(tip.arguments()[0].value<QDBusVariant>().variant());
    QString iconName, title, text;
    tipStruct.beginStructure();
    tipStruct >> iconName;
    // The title and the text come after the list of pixmaps, so the list has to be read through to
    // get at them.
    tipStruct.beginArray();
    while (!tipStruct.atEnd()) {
        Pixmap ignored;
        tipStruct.beginStructure();
        tipStruct >> ignored.width >> ignored.height >> ignored.argb;
        tipStruct.endStructure();
    }
    tipStruct.endArray();
    tipStruct >> title >> text;
    tipStruct.endStructure();
    EXPECT_EQ(title, "LIVE\nOndrala is ON");
}

// A left click on Cinnamon (xapp-sn-watcher), XFCE or KDE Plasma is the
// item's Activate(x, y): the item opens its menu there, away from the
// screen's edges, or under the cursor where the panel gives no point.
TEST(StatusNotifierExport, ActivateOpensTheMenuAtThePanelsPoint) {
    auto bus = MainLoopBus::connectSession();
    ASSERT_TRUE(bus);
    // Taken now, as the bus is moved into the item on the next line.
    const QString service = QString::fromStdString(bus->uniqueName());
    TrayStatusItem item(panelText, nullptr, std::move(bus));
    item.setImage(offSymbol);
    item.setMenu(menuTitled({"Go Live", "Blink"}, true));
    QMenu& menu = item.menu();
    ASSERT_FALSE(menu.isVisible());
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->geometry();
    const QSize size = menu.sizeHint();
    // With the menu under half the screen each way, one opened at the centre fits to the right and
    // below, so that case tests no flipping.
    ASSERT_LT(size.width() * 2, area.width());
    ASSERT_LT(size.height() * 2, area.height());
    // A third across and a quarter down, so a menu under half the screen fits here too and its
    // corner lands exactly on the cursor.
    const QPoint cursor = area.topLeft() + QPoint(area.width() / 3, area.height() / 4);
    QCursor::setPos(cursor);

    // Where the panel says it was clicked, and where the menu's top-left corner must then be. The
    // point (0, 0) counts as none given, and the cursor is used.
    struct Click {
        const char* what;
        QPoint at;
        QPoint topLeft;
    };
    const Click clicks[] = {
        {"in the open", area.center(), area.center()},
        // xapp's point on a bottom panel: the item's top-left corner.
        {"bottom panel", QPoint(area.left() + 4, area.bottom() - 20),
         QPoint(area.left() + 4, area.bottom() - 20 - size.height())},
        {"bottom-right corner", QPoint(area.right() - 4, area.bottom() - 20),
         QPoint(area.right() - 4 - size.width(), area.bottom() - 20 - size.height())},
        {"no point given", QPoint(0, 0), cursor},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.what);
        const QDBusMessage reply = ask(service, "/StatusNotifierItem", itemInterface, "Activate",
                                       {click.at.x(), click.at.y()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The reply does not promise that the menu is up already, so the position is read only
        // once it shows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, patienceMs));
        EXPECT_EQ(menu.geometry().topLeft(), click.topLeft);
        EXPECT_EQ(menu.actions().value(0)->text(), "Go Live");
        // A second click closes it.
        ask(service, "/StatusNotifierItem", itemInterface, "Activate",
            {click.at.x(), click.at.y()});
        // The next case relies on this: an Activate sent while the menu is still open would close
        // it instead of opening it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, patienceMs));
    }
}

// Without a StatusNotifierWatcher, Qt's tray icon shows the menu on a right
// click by itself; a left click (Trigger) opens it under the cursor too.
TEST(TrayStatusItem, QtsTrayIconOpensTheMenuOnALeftClickToo) {
    TrayStatusItem item(panelText, nullptr, nullptr);
    ASSERT_FALSE(item.statusNotifier());
    item.setImage(offSymbol);
    item.setMenu(menuTitled({"Go Live"}, false));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QPoint cursor = screen->geometry().topLeft() + QPoint(40, 30);
    QCursor::setPos(cursor);

    // Emitted by hand, in place of a real panel's clicks.
    emit item.trayIcon().activated(QSystemTrayIcon::Context);
    emit item.trayIcon().activated(QSystemTrayIcon::MiddleClick);
    // Gives an opening that was only queued the chance to happen, so the check below does not pass
    // too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(item.menu().isVisible()) << "Qt shows the context menu itself";
    emit item.trayIcon().activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu().isVisible(); }, patienceMs));
    EXPECT_EQ(item.menu().geometry().topLeft(), cursor);
    item.menu().hide();
}

TEST(StatusNotifierExport, RegistersAgainWithEachNewWatcher) {
    auto bus = MainLoopBus::connectSession();
    ASSERT_TRUE(bus);
    StatusNotifierExport item(*bus, "ondrala", "ondrala", "/MenuBar");
    const QString service = QString::fromStdString(item.serviceName());
    // Held by pointer so it can be destroyed in the middle of the test. Each watcher needs a
    // connection name of its own, because connectToBus() returns the existing connection for a
    // name already in use.
    auto first = std::make_unique<StandInWatcher>(QStringLiteral("first-panel"));
    item.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->registered().empty(); }, patienceMs));
    EXPECT_EQ(first->registered(), std::vector<QString>{service});

    // The panel restarts: its watcher goes, and a new one comes.
    first.reset();
    StandInWatcher second(QStringLiteral("second-panel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.registered().empty(); }, patienceMs));
    EXPECT_EQ(second.registered(), std::vector<QString>{service});
    // One registration with each watcher, and none repeated.
    EXPECT_EQ(item.registrations(), 2);

    // The item answers under the name it registered.
    const QDBusMessage id = ask(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                "Get", {itemInterface, QStringLiteral("Id")});
    ASSERT_EQ(id.arguments().size(), 1);
    EXPECT_EQ(id.arguments()[0].value<QDBusVariant>().variant().toString(), "ondrala");
}

TEST(StatusNotifierExport, IsNotRegisteredBeforeItIsShown) {
    // There from the start, so a missing registration cannot be put down to a missing watcher.
    StandInWatcher watcher(QStringLiteral("early-panel"));
    auto bus = MainLoopBus::connectSession();
    ASSERT_TRUE(bus);
    StatusNotifierExport item(*bus, "ondrala", "ondrala", "/MenuBar");
    // A call answered by the item's connection: anything it had sent the
    // watcher by then would have been delivered.
    const QDBusMessage id =
        ask(QString::fromStdString(bus->uniqueName()), "/StatusNotifierItem",
            "org.freedesktop.DBus.Properties", "Get", {itemInterface, QStringLiteral("Id")});
    // The item can already be read on the bus at this point; show() is what makes it register.
    EXPECT_EQ(id.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(watcher.registered().empty());
    EXPECT_EQ(item.registrations(), 0);
}

} // namespace
} // namespace ondrala::linux_shell

#include "TrayExportTest.moc"
