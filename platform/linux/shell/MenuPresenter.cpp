#include "platform/linux/shell/MenuPresenter.h"

#include "platform/linux/shell/ImageIcons.h"

#include <QAction>
#include <QFont>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace ondrala::linux_shell {

namespace {

// Modifier bits of the key-equivalent mask, as the core uses them.
constexpr std::uint32_t shiftBit = 0x20000;
constexpr std::uint32_t controlBit = 0x40000;
constexpr std::uint32_t optionBit = 0x80000;

// An action that carries the data of the item it shows.
class ItemAction : public QAction {
  public:
    explicit ItemAction(QObject* parent) : QAction(parent) {}
    MenuItem item;
    bool applied = false; // `item` has been shown
};

// Items whose action switches something show an (empty) check box even when
// off, so they read as switches; the others show a mark only when on.
bool isSwitch(const MenuItem& item) {
    switch (item.action) {
    case MenuAction::PickColor:
    case MenuAction::FollowOBS:
    case MenuAction::ToggleHideApps:
    case MenuAction::ToggleBlink:
    case MenuAction::ToggleHideIcons:
    case MenuAction::ToggleLogin:
    case MenuAction::ToggleSilenceNotifications:
    case MenuAction::ToggleKeepAwake:
        return true;
    default:
        return item.state;
    }
}

bool sameShape(const QMenu& menu, const Menu& data) {
    const QList<QAction*> actions = menu.actions();
    if (actions.size() != static_cast<qsizetype>(data.items.size()))
        return false;
    for (std::size_t i = 0; i < data.items.size(); ++i) {
        const QAction* action = actions[static_cast<qsizetype>(i)];
        const MenuItem& item = data.items[i];
        if (action->isSeparator() != item.isSeparator)
            return false;
        if ((action->menu() != nullptr) != (item.submenu != nullptr))
            return false;
        if (item.submenu && !sameShape(*action->menu(), *item.submenu))
            return false;
    }
    return true;
}

// QAction reads '&' as a mnemonic marker; titles are shown as they are.
QString plainText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

QString shortcutText(const std::string& keyEquivalent, std::uint32_t modifierMask) {
    if (keyEquivalent.empty())
        return QString();
    QString text;
    if (modifierMask & (commandModifierMask | controlBit))
        text += QLatin1String("Ctrl+");
    if (modifierMask & optionBit)
        text += QLatin1String("Alt+");
    if (modifierMask & shiftBit)
        text += QLatin1String("Shift+");
    return text + QString::fromStdString(keyEquivalent).toUpper();
}

MenuPresenter::MenuPresenter(QMenu& menu, QColor iconForeground, Handler handler)
    : menu_(menu), iconForeground_(iconForeground), handler_(std::move(handler)) {}

const MenuItem* MenuPresenter::itemOf(const QAction* action) {
    const auto* itemAction = dynamic_cast<const ItemAction*>(action);
    return itemAction ? &itemAction->item : nullptr;
}

void MenuPresenter::show(const Menu& data) {
    if (sameShape(menu_, data))
        update(menu_, data);
    else
        refill(menu_, data);
}

void MenuPresenter::update(QMenu& menu, const Menu& data) {
    const QList<QAction*> actions = menu.actions();
    for (std::size_t i = 0; i < data.items.size(); ++i) {
        QAction* action = actions[static_cast<qsizetype>(i)];
        const MenuItem& item = data.items[i];
        if (item.isSeparator)
            continue;
        apply(*action, item);
        if (item.submenu)
            update(*action->menu(), *item.submenu);
    }
}

void MenuPresenter::refill(QMenu& menu, const Menu& data) {
    // clear() leaves submenus alive, so they go first.
    for (QAction* action : menu.actions()) {
        if (QMenu* submenu = action->menu()) {
            action->setMenu(nullptr);
            delete submenu;
        }
    }
    menu.clear();
    for (const MenuItem& item : data.items) {
        if (item.isSeparator) {
            menu.addSeparator();
            continue;
        }
        auto* action = new ItemAction(&menu);
        apply(*action, item);
        connect(action, &QAction::triggered, this, [this, action] { choose(*action); });
        menu.addAction(action);
        if (item.submenu) {
            // Filled only once attached: a submenu filled first is exported
            // over D-Bus in reverse order.
            auto* submenu = new QMenu(&menu);
            action->setMenu(submenu);
            refill(*submenu, *item.submenu);
        }
    }
}

void MenuPresenter::apply(QAction& action, const MenuItem& item) {
    // Every icon or font set is sent to the panel as a change, even an equal
    // one; unchanged images and styles are left alone to keep redraws quiet.
    bool sameImage = false;
    bool sameStyle = false;
    if (auto* itemAction = dynamic_cast<ItemAction*>(&action)) {
        sameImage = itemAction->applied && itemAction->item.image == item.image;
        sameStyle = itemAction->applied && itemAction->item.styledTitle == item.styledTitle;
        itemAction->item = item;
        itemAction->applied = true;
    }
    const std::string& title = item.styledTitle ? item.styledTitle->text : item.title;
    action.setText(plainText(title));
    if (sameStyle) {
        // The font already matches.
    } else if (item.styledTitle) {
        // The font is kept where Qt draws the menu itself; the exported menu
        // carries neither fonts nor colours.
        QFont font = action.font();
        font.setPixelSize(static_cast<int>(item.styledTitle->font.pointSize));
        font.setWeight(item.styledTitle->font.weight == FontWeight::Heavy      ? QFont::Black
                       : item.styledTitle->font.weight == FontWeight::Semibold ? QFont::DemiBold
                                                                               : QFont::Normal);
        action.setFont(font);
    } else {
        action.setFont(QFont());
    }
    action.setEnabled(item.enabled);
    action.setCheckable(isSwitch(item));
    action.setChecked(item.state);
    if (!sameImage)
        action.setIcon(iconForImage(item.image, iconForeground_));
    action.setIconVisibleInMenu(true);
    action.setShortcut(QKeySequence(shortcutText(item.keyEquivalent, item.modifierMask)));
    action.setShortcutVisibleInContextMenu(true);
}

void MenuPresenter::choose(QAction& action) {
    const MenuItem* item = itemOf(&action);
    if (!item)
        return;
    // Qt flips a checkable action by itself; the mark shows the data until
    // the command has redrawn the menu.
    action.setChecked(item->state);
    MenuItem chosen = *item;
    QPointer<MenuPresenter> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, chosen] {
            if (self && self->handler_)
                self->handler_(chosen);
        },
        Qt::QueuedConnection);
}

} // namespace ondrala::linux_shell
