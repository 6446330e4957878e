#include "platform/linux/desktop/common/QtScreenChanges.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

namespace ondrala::linux_desktop {

namespace {

// The connections' context: destroying it ends every one of them.
class ScreenSubscription : public DesktopChangeSubscription {
  public:
    explicit ScreenSubscription(std::function<void()> changed) : changed_(std::move(changed)) {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (app == nullptr)
            return;
        QObject::connect(app, &QGuiApplication::screenAdded, &context_, [this](QScreen* screen) {
            follow(screen);
            changed_();
        });
        QObject::connect(app, &QGuiApplication::screenRemoved, &context_,
                         [this](QScreen*) { changed_(); });
        // A screen that becomes the primary one may be given another
        // output's desktop (Plasma moves containments so).
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, &context_,
                         [this](QScreen*) { changed_(); });
        for (QScreen* screen : QGuiApplication::screens())
            follow(screen);
    }

  private:
    void follow(QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &context_,
                         [this](const QRect&) { changed_(); });
    }

    std::function<void()> changed_;
    QObject context_;
};

} // namespace

std::unique_ptr<DesktopChangeSubscription>
QtScreenChanges::subscribe(std::function<void()> changed) {
    return std::make_unique<ScreenSubscription>(std::move(changed));
}

} // namespace ondrala::linux_desktop
