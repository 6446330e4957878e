#pragma once
// Desktop pictures kept in GSettings (GNOME and its relatives, Cinnamon,
// MATE): one picture serves every screen.
#include "platform/Screens.h"
#include "platform/linux/desktop/RestoreRecord.h"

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

GSettingsBackground gnomeBackground();
GSettingsBackground cinnamonBackground();
GSettingsBackground mateBackground();

// Whether the schema is installed, so that GSettings will not abort on it.
bool hasSchema(const std::string& schema);

class GSettingsPictures : public DesktopPictures {
  public:
    // The schema must exist (hasSchema).
    GSettingsPictures(GSettingsBackground background, std::shared_ptr<RestoreRecord> record);
    ~GSettingsPictures() override;
    GSettingsPictures(const GSettingsPictures&) = delete;
    GSettingsPictures& operator=(const GSettingsPictures&) = delete;

    PictureLookup desktopImagePath(const Screen& screen) const override;
    // With options: the options and the extra pictures (a dark-style picture)
    // are kept in the record, then the picture is set stretched on a solid
    // colour. Without: the picture is set and what was kept is put back; a
    // second screen finds the picture already there and changes nothing.
    Status setDesktopImage(const Screen& screen, const std::string& path,
                           const std::optional<PictureOptions>& options) override;

  private:
    std::string pictureValue(const std::string& path) const;
    std::vector<std::string> keptKeys() const;

    GSettingsBackground background_;
    std::shared_ptr<RestoreRecord> record_;
    GSettings* settings_ = nullptr;
};

} // namespace ondrala::linux_desktop
