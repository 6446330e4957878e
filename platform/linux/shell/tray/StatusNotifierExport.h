#pragma once
// The tray item on the bus as org.kde.StatusNotifierItem, served from the
// event loop's thread (see MainLoopBus), at /StatusNotifierItem under a
// well-known name of its own, org.kde.StatusNotifierItem-PID-N. Once shown it
// registers with the panel's org.kde.StatusNotifierWatcher, and again each
// time the watcher's name gets a new owner (a panel restarted, or one that
// started after the program).
//
// A new icon is one NewIcon signal; the panel then reads the properties
// (GetAll) and is answered at once, on this thread.
#include "platform/linux/shell/tray/BusValues.h"
#include "platform/linux/shell/tray/MainLoopBus.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondrala::linux_shell {

class StatusNotifierExport {
  public:
    // `id` tells the item apart from others (the application's name);
    // `menuPath` is where the item's dbusmenu is served.
    StatusNotifierExport(MainLoopBus& bus, QString id, QString title, std::string menuPath);
    ~StatusNotifierExport();
    StatusNotifierExport(const StatusNotifierExport&) = delete;
    StatusNotifierExport& operator=(const StatusNotifierExport&) = delete;

    // The well-known name the item is registered under.
    const std::string& serviceName() const { return serviceName_; }

    // Registers the item with the watcher (once; later owners of the
    // watcher's name are told by themselves).
    void show();
    bool shown() const { return shown_; }
    // How many times the watcher has been asked to register the item.
    int registrations() const { return registrations_; }

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);

    // What a click on the item does (the panel's Activate), with the point
    // the panel gives (0, 0 where it gives none); nothing by default.
    void onActivate(std::function<void(int x, int y)> activate) { activate_ = std::move(activate); }

    // The pixmaps the panel is given for `icon`: the sizes a panel picks
    // from, each as ARGB32 in network byte order.
    static std::vector<bus_values::Pixmap> pixmapsOf(const QIcon& icon);

  private:
    bool handle(DBusMessage* call);
    void properties(DBusMessage* call, bool all);
    void registerWithWatcher();
    void signal(const char* name);

    MainLoopBus& bus_;
    QString id_;
    QString title_;
    std::string menuPath_;
    std::string serviceName_;
    std::vector<bus_values::Pixmap> pixmaps_;
    // The pixmaps of the last few icons shown, by QIcon::cacheKey: a blink
    // tick shows again the icon of two ticks before.
    std::vector<std::pair<qint64, std::vector<bus_values::Pixmap>>> madePixmaps_;
    QString toolTip_;
    bool shown_ = false;
    int registrations_ = 0;
    // The watcher (its unique name) that took the last registration, and,
    // while one is on its way, the newest owner of the watcher's name seen
    // meanwhile: a watcher is asked once.
    bool registering_ = false;
    std::string registeredWith_;
    std::string ownerSinceAsked_;
    std::function<void(int x, int y)> activate_;
    // Gone with the item: a reply that comes later finds no item to tell.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace ondrala::linux_shell
