/*
 * Puts one plain coloured window over each screen and has a KWin script hold those windows at the
 * bottom of the stack. cover() is the entry: the first colour goes through build(), which loads
 * the script and then shows the windows, while a later colour only repaints them. color_ doubles
 * as the state, set while a cover is wanted, and build() reads it, so it must be set before that
 * call. Screen signals start the rebuild_ timer, whose timeout takes the cover down and builds it
 * again for the screens of that moment.
 */
#include "platform/linux/desktop/kde/KWinDesktopCover.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <unistd.h>

namespace ondrala::linux_desktop {

namespace {

// build() loads and takeAway() unloads under this one name, so loading again replaces the earlier
// script instead of adding a second.
constexpr const char* coverScriptName = "ondrala-desktop-cover";
// Begins each cover's title and is also the script's input.prefix, by which isCover tells a cover
// from the process's other windows.
constexpr const char* coverCaption = "Ondrala desktop cover ";

// input: {pid, prefix, covers: [{caption, x, y, width, height}]}. Stays loaded: each
// cover is fitted as KWin takes it, and those already there at once.
constexpr const char* coverScript = R"(
function areaOf(cover) {
    // KWin 5 numbers its screens; KWin 6 lists its outputs.
    var outputs = workspace.screens !== undefined ? workspace.screens : null;
    var count = outputs ? outputs.length : workspace.numScreens;
    for (var n = 0; n < count; n++) {
        var area = workspace.clientArea(KWin.ScreenArea, outputs ? outputs[n] : n,
                                        workspace.currentDesktop);
        if (area.x === cover.x && area.y === cover.y && area.width === cover.width &&
            area.height === cover.height)
            return area;
    }
    return null;
}
var watched = {};
function fit(w) {
    if (w.pid !== input.pid)
        return false;
    for (var i = 0; i < input.covers.length; i++) {
        var cover = input.covers[i];
        // The toolkit may add the program's name after the title.
        if (String(w.caption).indexOf(cover.caption) !== 0)
            continue;
        w.keepBelow = true;
        w.skipTaskbar = true;
        // On X11 KWin reads the window's own state once more after taking
        // it, which puts it back in the task bar: kept out for good.
        if (!watched[String(w.internalId)]) {
            watched[String(w.internalId)] = true;
            w.skipTaskbarChanged.connect(function () {
                if (!w.skipTaskbar)
                    w.skipTaskbar = true;
            });
        }
        w.skipPager = true;
        w.skipSwitcher = true;
        w.onAllDesktops = true;
        w.noBorder = true;
        var area = areaOf(cover);
        if (area)
            w.frameGeometry = area;
        return area !== null;
    }
    return false;
}
function isCover(w) {
    return w && w.pid === input.pid && String(w.caption).indexOf(input.prefix) === 0;
}
(workspace.windowAdded !== undefined ? workspace.windowAdded : workspace.clientAdded)
    .connect(function (w) { fit(w); });
// A cover never keeps the focus (Wayland has no way for a window to refuse
// it): it goes back to the window that had it.
var focused = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
(workspace.windowActivated !== undefined ? workspace.windowActivated : workspace.clientActivated)
    .connect(function (w) {
        if (!isCover(w)) {
            focused = w;
            return;
        }
        if (!focused || focused.minimized || isCover(focused))
            focused = topmostWindow();
        if (focused)
            ondralaActivate(focused);
    });
// Else the topmost application window on screen (after a restart nothing
// may have the focus), else Plasma's desktop, which has it when every window
// is minimised.
function topmostWindow() {
    var windows = ondralaWindows(), best = null, desktop = null;
    for (var i = 0; i < windows.length; i++) {
        var w = windows[i];
        if (w.desktopWindow && !desktop)
            desktop = w;
        if (isCover(w) || !w.normalWindow || w.minimized || w.skipTaskbar)
            continue;
        if (!best || w.stackingOrder > best.stackingOrder)
            best = w;
    }
    return best || desktop;
}
var fitted = 0, windows = ondralaWindows();
for (var i = 0; i < windows.length; i++)
    if (fit(windows[i]))
        fitted++;
return fitted;
)";

// Reads its size at each paint, so it stays filled when KWin gives it another geometry than the
// one asked for.
class CoverWindow : public QRasterWindow {
  public:
    explicit CoverWindow(QColor color) : color_(color) {}
    void setColor(QColor color) {
        color_ = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), color_);
    }

  private:
    QColor color_;
};

// Alpha is fixed at 1, as anything less could let the icons show through.
QColor qtColor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), 1.0f);
}

// The closing bracket matters because the script matches captions by their beginning: "(DP-1)"
// does not match the window for "(DP-11)", while "(DP-1" without it would.
QString captionFor(const QScreen* screen) {
    return QString::fromLatin1(coverCaption) + "(" + screen->name() + ")";
}

} // namespace

KWinDesktopCover::KWinDesktopCover(std::shared_ptr<KWinScripts> scripts)
    : scripts_(std::move(scripts)) {
    rebuild_.setSingleShot(true);
    // Starting a running timer begins its 200 ms anew: signals at 0, 150 and 300 ms lead to one
    // rebuild, at about 500 ms.
    rebuild_.setInterval(200);
    connect(&rebuild_, &QTimer::timeout, this, [this] { screensChanged(); });
    auto* app = qGuiApp;
    // Without a GUI application there are no screens to follow, and build() fails with a message
    // of its own.
    if (app == nullptr)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        rebuild_.start();
    });
    // Still listed while the signal runs: covered again a moment later.
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { rebuild_.start(); });
    // screenAdded tells only of screens that come later, so those already present are watched from
    // here.
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
}

KWinDesktopCover::~KWinDesktopCover() {
    // The script would outlive this object in KWin, so it has to be unloaded here. Without a
    // colour there is nothing to take away and KWin is not called.
    if (color_)
        takeAway();
}

void KWinDesktopCover::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { rebuild_.start(); });
}

Status KWinDesktopCover::cover(std::optional<Color> color) {
    // Asking twice for no cover is harmless: the second call finds color_ empty and leaves KWin
    // alone.
    if (!color) {
        if (color_)
            takeAway();
        color_.reset();
        return Status::success();
    }
    const bool covering = color_.has_value();
    color_ = color;
    // Already covered: the windows and the loaded script stay, and only the colour changes. The
    // cast holds because build() puts nothing but CoverWindow objects into windows_.
    if (covering) {
        for (auto& window : windows_)
            static_cast<CoverWindow*>(window.get())->setColor(qtColor(*color_));
        return Status::success();
    }
    Status built = build();
    // Forgetting the colour makes the next cover() call build again rather than take the repaint
    // path.
    if (!built)
        color_.reset();
    return built;
}

Status KWinDesktopCover::build() {
    if (qGuiApp == nullptr)
        return Status::failure("Ondrala has no display to cover the desktop icons on.");
    const QList<QScreen*> screens = QGuiApplication::screens();
    nlohmann::json covers = nlohmann::json::array();
    for (const QScreen* screen : screens) {
        // The script looks for a KWin screen area equal to this in all four numbers, for example x
        // 1920, y 0, 1920 by 1080 for a second screen on the right. Where none is equal, the
        // window still gets its flags but keeps its own geometry.
        const QRect area = screen->geometry();
        covers.push_back({{"caption", captionFor(screen).toStdString()},
                          {"x", area.x()},
                          {"y", area.y()},
                          {"width", area.width()},
                          {"height", area.height()}});
    }
    // The script first: it fits each window as KWin takes it, before the
    // window is ever shown above the others.
    const Result<nlohmann::json> loaded = scripts_->load(
        coverScriptName, coverScript,
        {{"pid", static_cast<int>(::getpid())}, {"prefix", coverCaption}, {"covers", covers}});
    // Leaves before any window exists, so a failed load puts nothing on screen.
    if (!loaded)
        return Status::failure("The desktop icons could not be covered: " + loaded.description());
    for (QScreen* screen : screens) {
        auto window = std::make_unique<CoverWindow>(qtColor(*color_));
        // The focus and bottom flags are requests to the window system. The script's keepBelow and
        // its handing back of the focus do the same work from KWin's side.
        window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::WindowStaysOnBottomHint);
        // Title, screen and geometry come before show(): the script recognises a cover by its
        // caption when KWin announces the window, and the caption must equal the one sent in
        // covers.
        window->setTitle(captionFor(screen));
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->show();
        windows_.push_back(std::move(window));
    }
    return Status::success();
}

void KWinDesktopCover::takeAway() {
    // The windows go first, while the script still governs them, so no cover is left on screen
    // without it.
    windows_.clear();
    scripts_->unload(coverScriptName);
}

void KWinDesktopCover::screensChanged() {
    // cover() does not stop the timer, so it can fire after the cover was taken away.
    if (!color_)
        return;
    // build() only appends to windows_, so the old windows must be gone first, or each screen
    // would gather a second cover.
    takeAway();
    // Nothing to tell anyone here: a cover that cannot be rebuilt leaves the
    // icons visible, which is what the desktop shows without Ondrala.
    if (Status rebuilt = build(); !rebuilt)
        qWarning("%s", rebuilt.description().c_str());
}

} // namespace ondrala::linux_desktop
