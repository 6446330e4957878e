#pragma once
// XFCE's desktop pictures: xfconf's channel xfce4-desktop, one set of
// properties per monitor (by RandR name) and workspace.
#include "platform/Screens.h"
#include "platform/linux/desktop/x11/X11Connection.h"
#include "platform/linux/desktop/xfce/XfconfClient.h"
#include "platform/linux/desktop/xfce/XfdesktopHealth.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ondrala::linux_desktop {

// The address of a property of xfce4-desktop.
SettingAddress xfceDesktopSetting(const QString& property);

class XfcePictures : public DesktopPictures {
  public:
    // `x` gives the workspace shown (may be null: workspace 0); `health` is
    // asked after a picture set here (may be null).
    XfcePictures(std::shared_ptr<X11Connection> x, std::shared_ptr<XfdesktopHealth> health);

    PictureLookup desktopImagePath(const Screen& screen) const override;
    // On every workspace the user can see: the picture, stretched over a
    // solid fill of the options' colour.
    Result<std::vector<SettingChange>>
    backdropChanges(const Screen& screen, const std::string& path,
                    const PictureOptions& options) const override;
    // The picture on the workspace shown (a session begun before the restore
    // journal existed is ended so).
    Status setDesktopImage(const Screen& screen, const std::string& path,
                           const std::optional<PictureOptions>& options) override;
    void shareReads(bool shared) override;

  private:
    struct Workspaces {
        std::vector<int> all; // every workspace whose picture the user can see
        int shown = 0;
    };
    // `backdrop`: every property under /backdrop, read in one call.
    Workspaces workspacesOf(const XfconfClient::Properties& backdrop, const QString& monitor) const;
    Status setIfDifferent(const XfconfClient::Properties& backdrop, const QString& property,
                          const QVariant& value);

    // Every property under /backdrop: read again unless shared and nothing
    // was changed since.
    XfconfClient::Properties readBackdrop() const;

    // The window manager's workspaces: their count and the one shown, asked
    // again unless shared (with the settings read).
    struct Desktops {
        std::optional<std::uint32_t> count;
        std::optional<std::uint32_t> current;
    };
    Desktops readDesktops() const;

    struct SharedRead {
        unsigned long changesSent;
        XfconfClient::Properties backdrop;
    };
    bool sharing_ = false;
    mutable std::optional<SharedRead> shared_;
    mutable std::optional<Desktops> sharedDesktops_;
    std::shared_ptr<X11Connection> x_;
    std::shared_ptr<XfdesktopHealth> health_;
    mutable XfconfClient xfconf_;
};

} // namespace ondrala::linux_desktop
