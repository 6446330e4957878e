#pragma once
// The desktop icons hidden on KDE Plasma without touching Plasma: each output
// is covered by a frameless window of ours in the backdrop's colour, which
// KWin keeps below every other window, on all desktops, out of the task bar,
// the pager and the window switcher. Plasma's one icon switch (the folder
// view's filter) would lose the places of icons arranged by hand.
//
// A KWin script stays loaded while the desktop is covered: it fits each cover
// to its output (found by its area) as KWin takes the window, so a cover never
// shows above other windows, not even for a frame. Taking the cover away
// closes the windows and unloads the script, and the desktop is exactly as it
// was. A crash takes the windows with it; the script left behind touches
// only windows of the process that is gone, and the next start replaces it.
// Outputs added, removed or moved while covered are covered again.
#include "platform/Color.h"
#include "platform/Status.h"
#include "platform/linux/desktop/kde/KWinScripts.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QRasterWindow;
class QScreen;

namespace ondrala::linux_desktop {

class KWinDesktopCover : public QObject {
  public:
    explicit KWinDesktopCover(std::shared_ptr<KWinScripts> scripts);
    ~KWinDesktopCover() override;

    // Covers every output in `color`, or takes the cover away (nullopt). A
    // failure (KWin not answering) leaves nothing on screen.
    Status cover(std::optional<Color> color);

  private:
    Status build();
    void takeAway();
    void screensChanged();
    void watch(QScreen* screen);

    std::shared_ptr<KWinScripts> scripts_;
    std::optional<Color> color_;
    std::vector<std::unique_ptr<QRasterWindow>> windows_;
    // Outputs change in bursts (one signal each); covered again once after.
    QTimer rebuild_;
};

} // namespace ondrala::linux_desktop
