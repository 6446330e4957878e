#pragma once
// XFCE's desktop pictures: xfconf's channel xfce4-desktop, one set of
// properties per monitor (by RandR name) and workspace.
#include "platform/Screens.h"
#include "platform/linux/desktop/RestoreRecord.h"
#include "platform/linux/desktop/X11Connection.h"
#include "platform/linux/desktop/XfconfClient.h"
#include "platform/linux/desktop/XfdesktopHealth.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ondrala::linux_desktop {

class XfcePictures : public DesktopPictures {
  public:
    // `x` gives the workspace shown (may be null: workspace 0); `health` is
    // asked after every change (may be null).
    XfcePictures(std::shared_ptr<RestoreRecord> record, std::shared_ptr<X11Connection> x,
                 std::shared_ptr<XfdesktopHealth> health);

    PictureLookup desktopImagePath(const Screen& screen) const override;
    // With options: the user's style, colour style and colour (and the pictures
    // of workspaces not shown now) are kept in the record, those of the other
    // screens in the same write, then the picture is set on every workspace
    // the user can see, stretched over a solid fill.
    // Without: the picture goes on the workspace shown, and everything kept
    // for this monitor is put back and forgotten.
    Status setDesktopImage(const Screen& screen, const std::string& path,
                           const std::optional<PictureOptions>& options) override;

  private:
    struct Workspaces {
        std::vector<int> all; // every workspace whose picture the user can see
        int shown = 0;
    };
    // `backdrop`: every property under /backdrop, read in one call.
    Workspaces workspacesOf(const XfconfClient::Properties& backdrop, const QString& monitor) const;
    // The properties going live changes on the monitor, and ending live puts
    // back: the styles of every workspace, the pictures of those not shown.
    static std::vector<QString> touchedProperties(const Workspaces& workspaces,
                                                  const QString& monitor);
    // Adds the change to `changes` unless `backdrop` holds that value already.
    void setIfDifferent(XfconfClient::Batch& changes, const XfconfClient::Properties& backdrop,
                        const QString& property, const QVariant& value);

    // Every property under /backdrop. One read serves a whole Go Live or End
    // Live (the lookups and changes of every screen run in one turn of the
    // event loop, a few milliseconds): it is dropped when the loop runs next,
    // or a second after the read at the latest, and follows our own changes
    // until then.
    XfconfClient::Properties backdropSettings() const;
    // Our changes, once xfconf took them all, into the kept read; after a
    // failure what xfconf holds is unknown and the read is dropped.
    Status settle(XfconfClient::Batch& changes);

    std::shared_ptr<RestoreRecord> record_;
    std::shared_ptr<X11Connection> x_;
    std::shared_ptr<XfdesktopHealth> health_;
    mutable XfconfClient xfconf_;
    mutable std::optional<XfconfClient::Properties> snapshot_;
    mutable std::chrono::steady_clock::time_point snapshotTaken_;
    // The context of the timer that drops the read: no call after we are gone.
    std::unique_ptr<QObject> snapshotOwner_;
};

} // namespace ondrala::linux_desktop
