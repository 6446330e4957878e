#include "platform/linux/shell/TrayStatusItem.h"

#include "platform/linux/shell/ImageIcons.h"
#include "platform/linux/shell/StartupChecks.h"
#include "platform/linux/shell/tray/DBusMenuExport.h"
#include "platform/linux/shell/tray/MainLoopBus.h"
#include "platform/linux/shell/tray/StatusNotifierExport.h"

#include "platform/linux/shell/MenuPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace ondrala::linux_shell {

QString trayToolTip(const std::string& title, const std::string& toolTip) {
    const QString heading = QString::fromStdString(title).trimmed();
    const QString text = QString::fromStdString(toolTip);
    if (heading.isEmpty())
        return text;
    if (text.isEmpty())
        return heading;
    return heading + QLatin1Char('\n') + text;
}

namespace {

// The item goes on the bus where a panel hosts StatusNotifierItems; a watcher
// that comes later (or comes back) is found by the export itself.
std::unique_ptr<MainLoopBus> busForStatusNotifier() {
    if (!statusNotifierWatcherPresent())
        return nullptr;
    return MainLoopBus::connectSession();
}

} // namespace

TrayStatusItem::TrayStatusItem(QColor panelForeground, MenuPresenter::Handler handler)
    : TrayStatusItem(panelForeground, std::move(handler), busForStatusNotifier()) {}

TrayStatusItem::TrayStatusItem(QColor panelForeground, MenuPresenter::Handler handler,
                               std::unique_ptr<MainLoopBus> bus)
    : panelForeground_(panelForeground), presenter_(menu_, panelForeground, std::move(handler)),
      bus_(std::move(bus)) {
    if (bus_) {
        menuExport_ = std::make_unique<DBusMenuExport>(*bus_, menu_);
        const QString name = QCoreApplication::applicationName();
        statusNotifier_ =
            std::make_unique<StatusNotifierExport>(*bus_, name, name, menuExport_->path());
        statusNotifier_->onActivate([this](int x, int y) { openMenuAt(QPoint(x, y)); });
        return;
    }
    // The menu is attached once, for the icon's whole life; Qt shows it on a
    // right click, a left click is left to us.
    tray_.setContextMenu(&menu_);
    QObject::connect(&tray_, &QSystemTrayIcon::activated, &menu_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                             openMenuAt(QCursor::pos());
                     });
}

void TrayStatusItem::openMenuAt(QPoint at) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    if (menu_.isVisible()) {
        menu_.hide();
        return;
    }
    if (at.isNull())
        at = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    menu_.popup(menuPlacement(at, menu_.sizeHint(), screen->geometry()));
}

TrayStatusItem::~TrayStatusItem() {
    // The exports go before their bus.
    statusNotifier_.reset();
    menuExport_.reset();
    bus_.reset();
    tray_.hide();
    tray_.setContextMenu(nullptr);
}

void TrayStatusItem::setMenu(const Menu& menu) {
    presenter_.show(menu);
    // Shown once it has its first image and menu (every redraw ends here).
    if (statusNotifier_)
        statusNotifier_->show();
    else
        tray_.show();
}

void TrayStatusItem::setImagePosition(ImagePosition) {
    // The slot is a square holding the image alone; the title goes to the
    // tooltip, so there is nothing to place beside the image.
}

void TrayStatusItem::setImage(const std::optional<Image>& image) {
    // Every new icon is announced to the panel, which then reads all of the
    // item's properties again; the image already shown is not announced twice.
    if (image == image_ && !icon_.isNull())
        return;
    image_ = image;
    icon_ = iconFor(image);
    if (statusNotifier_) {
        statusNotifier_->setIcon(icon_);
        if (!icon_.isNull())
            statusNotifier_->show();
        return;
    }
    tray_.setIcon(icon_);
    if (!icon_.isNull())
        tray_.show();
}

QIcon TrayStatusItem::iconFor(const std::optional<Image>& image) {
    if (!image)
        return QIcon();
    for (const auto& [shown, icon] : icons_) {
        if (shown == *image)
            return icon;
    }
    // The core shows three images; anything beyond starts the list afresh.
    constexpr std::size_t maxIcons = 4;
    if (icons_.size() == maxIcons)
        icons_.clear();
    QIcon icon = iconForImage(image, panelForeground_);
    if (!icon.isNull())
        icons_.emplace_back(*image, icon);
    return icon;
}

void TrayStatusItem::setContentTintColor(const std::optional<Color>& tint) {
    // Kept for completeness; the core never tints, and template symbols are
    // already drawn in the panel's text colour.
    tint_ = tint;
}

void TrayStatusItem::setTitle(const std::string& title) {
    title_ = title;
    showToolTip();
}

void TrayStatusItem::setAttributedTitle(const StyledText& title) {
    title_ = title.text;
    showToolTip();
}

void TrayStatusItem::setToolTip(const std::string& toolTip) {
    toolTip_ = toolTip;
    showToolTip();
}

void TrayStatusItem::showToolTip() {
    const QString text = trayToolTip(title_, toolTip_);
    if (text == toolTipShown_)
        return;
    toolTipShown_ = text;
    if (statusNotifier_)
        statusNotifier_->setToolTip(text);
    else
        tray_.setToolTip(text);
}

} // namespace ondrala::linux_shell
