#pragma once
// The screens now attached and their desktop pictures.
#include "platform/Color.h"
#include "platform/DesktopSettings.h"
#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrala {

struct Screen {
    // The platform's own handle for the screen, opaque to the core.
    std::string handle;
    // The screen's display number where the platform has one (macOS); nullopt
    // on Linux, where the screen is known by its name.
    std::optional<std::uint32_t> displayNumber;
    std::string localizedName;
};

class Screens {
  public:
    virtual ~Screens() = default;
    // All screens now attached, in the platform's order; empty when there are
    // none. Never fails.
    virtual std::vector<Screen> screens() const = 0;
};

enum class ImageScaling { AxesIndependently = 1 };

// How a picture covers the screen. Set when going live; absent when a saved
// picture is put back, and then the platform restores whatever else it had
// changed for that screen.
struct PictureOptions {
    ImageScaling scaling = ImageScaling::AxesIndependently;
    bool allowClipping = true;
    Color fillColor;
};

// What the platform says of a screen's current picture: the absolute path of
// the picture, or nullopt when the screen has none; a failure when the
// platform could not be asked (its settings service not answering), and the
// picture is then unknown, not absent.
using PictureLookup = Result<std::optional<std::string>>;

class DesktopPictures {
  public:
    virtual ~DesktopPictures() = default;
    virtual PictureLookup desktopImagePath(const Screen& screen) const = 0;
    // Why pictures cannot be changed on this desktop at all, in words for
    // the user; nullopt where they can.
    virtual std::optional<std::string> whyPicturesStay() const { return std::nullopt; }
    // The desktop settings to change, in this order, so that the screen shows
    // the file at `path` with `options`: on every workspace, and everything
    // the picture's look depends on. Empty where pictures cannot be changed;
    // a failure when the settings cannot be read to work it out.
    virtual Result<std::vector<SettingChange>>
    backdropChanges(const Screen& screen, const std::string& path,
                    const PictureOptions& options) const = 0;
    // Makes the file at `path` the screen's desktop picture, without going
    // through the restore journal: how a session recorded before the journal
    // existed is ended. Fails, with the reason, when the picture cannot be
    // set; the screen then keeps whatever the platform leaves it with.
    virtual Status setDesktopImage(const Screen& screen, const std::string& path,
                                   const std::optional<PictureOptions>& options) = 0;
    // While shared, one read of the desktop's picture settings may answer
    // every screen's lookup and changes (Go Live asks two questions per
    // screen within a millisecond or two) until this program changes a
    // setting. Not shared by default: a read then always asks the desktop.
    virtual void shareReads(bool) {}
};

} // namespace ondrala
