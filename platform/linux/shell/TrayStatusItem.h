#pragma once
// The status item as a tray icon, with its one menu: a StatusNotifierItem
// and its dbusmenu served on the event loop's thread where a panel's
// StatusNotifierWatcher is on the bus when the item is made (see
// tray/MainLoopBus.h for why not Qt's own), Qt's XEmbed tray icon otherwise.
//
// A click on the item opens the same menu as a right click: panels that hand
// the click to the item (Activate: xapp's on Cinnamon, xfce4-panel's, KDE
// Plasma's) have the item open it itself at the point they give, and so does
// Qt's tray icon, which shows the menu itself only on a right click. Not on
// Wayland, where a window of its own cannot place itself on the screen.
//
// The panel gives the item a small square, so only the image goes into the
// slot. The title (" LIVE" while live) cannot sit beside it; it heads the
// tooltip instead, above the tooltip text, where hovering shows both.
#include "platform/StatusBar.h"
#include "platform/linux/shell/MenuPresenter.h"

#include <QColor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ondrala::linux_shell {

class MainLoopBus;
class StatusNotifierExport;
class DBusMenuExport;

class TrayStatusItem : public StatusItem, public StatusButton {
  public:
    // On the session bus when a StatusNotifierWatcher is there now, as Qt
    // itself decides, with Qt's tray icon otherwise.
    TrayStatusItem(QColor panelForeground, MenuPresenter::Handler handler);
    // On `bus`, or with Qt's tray icon when it is null.
    TrayStatusItem(QColor panelForeground, MenuPresenter::Handler handler,
                   std::unique_ptr<MainLoopBus> bus);
    ~TrayStatusItem() override;

    // StatusItem
    StatusButton* button() override { return this; }
    void setMenu(const Menu& menu) override;

    // StatusButton
    void setImagePosition(ImagePosition position) override;
    void setImage(const std::optional<Image>& image) override;
    void setContentTintColor(const std::optional<Color>& tint) override;
    void setTitle(const std::string& title) override;
    void setAttributedTitle(const StyledText& title) override;
    void setToolTip(const std::string& toolTip) override;

    // What is shown, for tests and the program's own checks.
    QSystemTrayIcon& trayIcon() { return tray_; }
    QMenu& menu() { return menu_; }
    const std::optional<Image>& image() const { return image_; }
    const QIcon& icon() const { return icon_; }
    const QString& toolTip() const { return toolTipShown_; }
    // The export on the bus, or nullptr where Qt's tray icon shows the item.
    StatusNotifierExport* statusNotifier() { return statusNotifier_.get(); }

    // Opens the menu at `at` (a point of the screen, the cursor's where it
    // is 0, 0), or closes it when it is open; nothing on Wayland.
    void openMenuAt(QPoint at);

  private:
    void showToolTip();
    QIcon iconFor(const std::optional<Image>& image);

    QColor panelForeground_;
    QMenu menu_;
    MenuPresenter presenter_;
    QSystemTrayIcon tray_;
    std::optional<Image> image_;
    QIcon icon_;
    QString toolTipShown_;
    std::unique_ptr<MainLoopBus> bus_;
    std::unique_ptr<StatusNotifierExport> statusNotifier_;
    std::unique_ptr<DBusMenuExport> menuExport_;
    // The icon of each image shown so far: the off symbol and the live dot's
    // two blink phases. A blink tick hands the tray the icon it had two ticks
    // before, with its pixmaps already painted for the panel.
    std::vector<std::pair<Image, QIcon>> icons_;
    std::optional<Color> tint_;
    std::string title_;
    std::string toolTip_;
};

// The tooltip the tray shows: the title (trimmed of the spaces that separate
// it from the image in a wide item) on its own line above the tooltip text.
QString trayToolTip(const std::string& title, const std::string& toolTip);

} // namespace ondrala::linux_shell
