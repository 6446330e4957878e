/*
 * Works out which workspaces' settings decide what a monitor shows, and reads, plans or writes the
 * picture there. The lookup, the plan and the write each begin with one snapshot of the backdrop
 * settings and take their decisions from it. backdropChanges only returns changes for its caller
 * to apply, while setDesktopImage writes by itself and then has xfdesktop's health looked at.
 * Between shareReads(true) and shareReads(false) the snapshot and the workspace numbers can serve
 * several calls.
 */
#include "platform/linux/desktop/xfce/XfcePictures.h"

#include "platform/linux/desktop/xfce/XfconfSettings.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace ondrala::linux_desktop {

namespace {

const QString channel = QStringLiteral("xfce4-desktop");
constexpr int imageStyleStretched = 3;
constexpr int colorStyleSolid = 0;
const QString lastImage = QStringLiteral("last-image");
const QString backdropBase = QStringLiteral("/backdrop");

// The handle follows "monitor" without a separator: "HDMI-1" gives
// /backdrop/screen0/monitorHDMI-1.
QString monitorBase(const Screen& screen) {
    return QStringLiteral("/backdrop/screen0/monitor") + QString::fromStdString(screen.handle);
}

// For workspace 2 and "last-image" this gives the monitor's path followed by
// /workspace2/last-image.
QString property(const QString& monitor, int workspace, const QString& name) {
    return monitor + QStringLiteral("/workspace") + QString::number(workspace) + '/' + name;
}

// nullopt means the property is not set. Check the status of `properties` first, as a failed read
// holds no values either and would look the same.
std::optional<QVariant> valueIn(const XfconfClient::Properties& properties, const QString& name) {
    const auto found = properties.values.find(name);
    if (found == properties.values.end())
        return std::nullopt;
    return found->second;
}

} // namespace

XfcePictures::XfcePictures(std::shared_ptr<X11Connection> x,
                           std::shared_ptr<XfdesktopHealth> health)
    : x_(std::move(x)), health_(std::move(health)) {}

// Switching on drops the kept reads just as switching off does, so each round of sharing starts
// with fresh ones.
void XfcePictures::shareReads(bool shared) {
    sharing_ = shared;
    shared_.reset();
    sharedDesktops_.reset();
}

// Without an X connection both numbers stay empty, and workspacesOf then takes workspace 0 as the
// one shown. A shared result is kept until the next shareReads, whatever is changed in xfconf
// meanwhile.
XfcePictures::Desktops XfcePictures::readDesktops() const {
    if (sharing_ && sharedDesktops_)
        return *sharedDesktops_;
    Desktops desktops;
    if (x_) {
        desktops.count = x_->numberOfDesktops();
        desktops.current = x_->currentDesktop();
    }
    if (sharing_)
        sharedDesktops_ = desktops;
    return desktops;
}

XfconfClient::Properties XfcePictures::readBackdrop() const {
    if (sharing_ && shared_ && shared_->changesSent == XfconfClient::changesSent())
        return shared_->backdrop;
    // Taken before the read, so that a change sent during it makes the copy count as outdated.
    // With 5 noted here and a change raising the count to 6, the copy marked 5 is not used again.
    const unsigned long changesSent = XfconfClient::changesSent();
    XfconfClient::Properties backdrop = xfconf_.getAll(channel, backdropBase);
    // A failed read is not kept, so the next caller asks xfconfd again.
    if (sharing_ && backdrop.status)
        shared_ = SharedRead{changesSent, backdrop};
    return backdrop;
}

SettingAddress xfceDesktopSetting(const QString& property) {
    return {"xfconf", channel.toStdString(), property.toStdString()};
}

Status XfcePictures::setIfDifferent(const XfconfClient::Properties& backdrop, const QString& name,
                                    const QVariant& value) {
    // Every change makes xfdesktop redraw, and xfdesktop 4.18 can crash when a
    // picture load is cut short by the next change: change only what differs.
    const std::optional<QVariant> current = valueIn(backdrop, name);
    // Both sides are converted the same way, so they are compared as settings and not as raw
    // variants. A property that is not set yet is always written.
    if (current && settingFromXfconf(*current) == settingFromXfconf(value))
        return Status::success();
    return xfconf_.set(channel, name, value);
}

XfcePictures::Workspaces XfcePictures::workspacesOf(const XfconfClient::Properties& backdrop,
                                                    const QString& monitor) const {
    Workspaces result;
    // In single-workspace mode one workspace's picture shows on all of them.
    const auto single = valueIn(backdrop, QStringLiteral("/backdrop/single-workspace-mode"));
    // The window manager is not asked in this mode. Without a number, workspace 0 is taken.
    if (single && single->toBool()) {
        const auto number = valueIn(backdrop, QStringLiteral("/backdrop/single-workspace-number"));
        result.shown = number ? number->toInt() : 0;
        result.all = {result.shown};
        return result;
    }
    // A set, because the sources below overlap. With two workspaces, the second one shown and
    // settings for 0 to 3, the result is all = {0, 1, 2, 3} and shown = 1.
    std::set<int> all;
    const Desktops desktops = readDesktops();
    if (desktops.count)
        for (int k = 0; k < static_cast<int>(*desktops.count); ++k)
            all.insert(k);
    if (desktops.current)
        result.shown = static_cast<int>(*desktops.current);
    // Workspaces that have settings already (xfdesktop writes four at its first
    // start) may come into use when the user adds workspaces.
    static const QRegularExpression workspaceKey(QStringLiteral("^/workspace(\\d+)/"));
    // The keys are sorted, so those of one monitor stand together and the loop can stop at the
    // first other one. The slash keeps monitorDP-1 from matching monitorDP-10 as well.
    const QString prefix = monitor + '/';
    for (auto it = backdrop.values.lower_bound(prefix);
         it != backdrop.values.end() && it->first.startsWith(prefix); ++it) {
        const auto match = workspaceKey.match(it->first.mid(monitor.size()));
        if (match.hasMatch())
            all.insert(match.captured(1).toInt());
    }
    // The workspace shown belongs in the list even if no source named it. `all` is therefore never
    // empty: with nothing known it is {0}.
    all.insert(result.shown);
    result.all.assign(all.begin(), all.end());
    return result;
}

PictureLookup XfcePictures::desktopImagePath(const Screen& screen) const {
    const QString monitor = monitorBase(screen);
    const XfconfClient::Properties backdrop = readBackdrop();
    if (!backdrop.status)
        return backdrop.status; // xfconfd not answering: unknown, not absent
    const auto picture =
        valueIn(backdrop, property(monitor, workspacesOf(backdrop, monitor).shown, lastImage));
    // An empty path counts as no picture, like a property that is not set.
    if (!picture || picture->toString().isEmpty())
        return PictureLookup(std::nullopt);
    return PictureLookup(picture->toString().toStdString());
}

// Sends nothing to xfconf. Each workspace adds four changes, so two workspaces give eight, and
// their order matters to whoever applies them. Of the options only the fill colour is used.
Result<std::vector<SettingChange>>
XfcePictures::backdropChanges(const Screen& screen, const std::string& path,
                              const PictureOptions& options) const {
    const QString monitor = monitorBase(screen);
    const XfconfClient::Properties backdrop = readBackdrop();
    if (!backdrop.status)
        return backdrop.status;
    const Color& fill = options.fillColor;
    const SettingValue rgba = SettingValue::array({fill.red, fill.green, fill.blue, fill.alpha});
    std::vector<SettingChange> changes;
    // Every workspace the user can see, each with everything its look depends
    // on. The small backdrop goes first, so that what xfdesktop reloads for
    // the style changes after it is the small picture, not the user's; put
    // back last-first, the user's picture then comes back after the styles
    // and is loaded once.
    for (int workspace : workspacesOf(backdrop, monitor).all) {
        changes.push_back({xfceDesktopSetting(property(monitor, workspace, lastImage)), path});
        changes.push_back(
            {xfceDesktopSetting(property(monitor, workspace, QStringLiteral("image-style"))),
             imageStyleStretched});
        changes.push_back(
            {xfceDesktopSetting(property(monitor, workspace, QStringLiteral("color-style"))),
             colorStyleSolid});
        changes.push_back(
            {xfceDesktopSetting(property(monitor, workspace, QStringLiteral("rgba1"))), rgba});
    }
    return changes;
}

// Writes the picture of the workspace shown and nothing else: the options are ignored, and style
// and colours stay as they are.
Status XfcePictures::setDesktopImage(const Screen& screen, const std::string& path,
                                     const std::optional<PictureOptions>&) {
    const QString monitor = monitorBase(screen);
    const XfconfClient::Properties backdrop = readBackdrop();
    if (!backdrop.status)
        return backdrop.status;
    const int shown = workspacesOf(backdrop, monitor).shown;
    if (Status set = setIfDifferent(backdrop, property(monitor, shown, lastImage),
                                    QString::fromStdString(path));
        !set)
        return set;
    // Done even when the picture was already the right one and nothing was written. The result of
    // the repair is dropped, so success here speaks only for the setting.
    if (health_) {
        (void)health_->repairIfBroken(std::chrono::milliseconds(0));
        health_->watchAfterChange();
    }
    return Status::success();
}

} // namespace ondrala::linux_desktop
