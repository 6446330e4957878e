#include "platform/linux/desktop/kde/PlasmaWallpaperChanges.h"

#include <QDBusConnection>
#include <QObject>

namespace ondrala::linux_desktop {

namespace {

const QString service = QStringLiteral("org.kde.plasmashell");
const QString path = QStringLiteral("/PlasmaShell");
const QString interface = QStringLiteral("org.kde.PlasmaShell");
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
