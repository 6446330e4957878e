#pragma once
// Desktop pictures kept in GSettings (GNOME and its relatives, Cinnamon,
// MATE): one picture serves every screen.
#include "platform/Screens.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _GSettings GSettings;

namespace ondrala::linux_desktop {

// Where one desktop keeps its picture.
struct GSettingsBackground {
    std::string schema;                        // e.g. "org.gnome.desktop.background"
    std::string pictureKey;                    // "picture-uri" or MATE's "picture-filename"
    bool pictureIsUri = true;                  // false: a plain path
    std::vector<std::string> extraPictureKeys; // set alongside, e.g. "picture-uri-dark"
};

// GNOME's; Cinnamon's and MATE's are in their families' folders.
GSettingsBackground gnomeBackground();

// Whether the schema is installed, so that GSettings will not abort on it.
bool hasSchema(const std::string& schema);

class GSettingsPictures : public DesktopPictures {
  public:
    // The schema must exist (hasSchema).
    explicit GSettingsPictures(GSettingsBackground background);
    ~GSettingsPictures() override;
    GSettingsPictures(const GSettingsPictures&) = delete;
    GSettingsPictures& operator=(const GSettingsPictures&) = delete;

    PictureLookup desktopImagePath(const Screen& screen) const override;
    // The picture (and the dark style's) stretched on a solid colour: one
    // set of keys for every screen.
    Result<std::vector<SettingChange>>
    backdropChanges(const Screen& screen, const std::string& path,
                    const PictureOptions& options) const override;
    // The picture key alone (a session begun before the restore journal
    // existed is ended so).
    Status setDesktopImage(const Screen& screen, const std::string& path,
                           const std::optional<PictureOptions>& options) override;

  private:
    std::string pictureValue(const std::string& path) const;
    SettingAddress address(const std::string& key) const;

    GSettingsBackground background_;
    GSettings* settings_ = nullptr;
};

} // namespace ondrala::linux_desktop
