/*
 * Turns plasmashell's wallpaper signal on the session bus into calls of a plain callback.
 * Subscribing builds a listener that connects in its constructor and disconnects in its
 * destructor, so the returned object must be kept for as long as changes are wanted. The signal's
 * argument is dropped: the callback learns only that something changed.
 */
#include "platform/linux/desktop/kde/PlasmaWallpaperChanges.h"
#include "platform/linux/desktop/kde/PlasmaShell.h"

#include <QDBusConnection>
#include <QObject>

namespace ondrala::linux_desktop {

namespace {

const QString service = QString::fromLatin1(plasmaShellService);
const QString path = QString::fromLatin1(plasmaShellPath);
const QString interface = QString::fromLatin1(plasmaShellInterface);
const QString signal = QStringLiteral("wallpaperChanged");

} // namespace

// QtDBus delivers signals to slots only.
class PlasmaWallpaperListener : public QObject, public DesktopChangeSubscription {
    Q_OBJECT
  public:
    explicit PlasmaWallpaperListener(std::function<void()> changed) : changed_(std::move(changed)) {
        QDBusConnection::sessionBus().connect(service, path, interface, signal, this,
                                              SLOT(wallpaperChanged(uint)));
    }
    ~PlasmaWallpaperListener() override {
        QDBusConnection::sessionBus().disconnect(service, path, interface, signal, this,
                                                 SLOT(wallpaperChanged(uint)));
    }

  public slots:
    // An empty function would throw std::bad_function_call here, so subscribers must pass a
    // callable one.
    void wallpaperChanged(uint) { changed_(); }

  private:
    std::function<void()> changed_;
};

std::unique_ptr<DesktopChangeSubscription>
PlasmaWallpaperChanges::subscribe(std::function<void()> changed) {
    return std::make_unique<PlasmaWallpaperListener>(std::move(changed));
}

} // namespace ondrala::linux_desktop

#include "PlasmaWallpaperChanges.moc"
