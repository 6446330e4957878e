/*
 * Finds the Plasma containment that fills a given screen, then reads its picture or works out the
 * settings that change it. Each public method starts with containmentOf(), which asks plasmashell
 * afresh, so no containment id is kept between calls. backdropChanges() only returns the changes
 * for its caller to apply, while setDesktopImage() applies its own through PlasmaSettings.
 */
#include "platform/linux/desktop/kde/PlasmaPictures.h"

#include "platform/linux/desktop/kde/PlasmaSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace ondrala::linux_desktop {

namespace {

constexpr const char* imagePlugin = "org.kde.image";
// plasmaScriptAddress() splits this at the slashes into the group Wallpaper, org.kde.image,
// General and the key Image. listScript reads the same group and key, so the two must stay in
// step.
constexpr const char* imageKey = "Wallpaper/org.kde.image/General/Image";
constexpr const char* fillModeKey = "Wallpaper/org.kde.image/General/FillMode";
// As text: Plasma gives its settings back as text, and the journal compares
// what it set with what it reads.
constexpr const char* fillModeStretch = "0";

// The current activity's desktops with their screen areas.
constexpr const char* listScript = R"(
var ds = desktopsForActivity(currentActivity()), out = [];
for (var i = 0; i < ds.length; i++) {
    var d = ds[i];
    if (d.screen < 0) continue;
    var g = screenGeometry(d.screen);
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    var image = d.configKeys.indexOf("Image") >= 0 ? String(d.readConfig("Image")) : null;
    out.push({id: d.id, plugin: d.wallpaperPlugin, image: image,
              x: g.x, y: g.y, width: g.width, height: g.height});
}
print(JSON.stringify(out));
)";

SettingAddress at(const std::string& id, const std::string& key) {
    return {plasmaStore, id, key};
}

} // namespace

// Goes from the screen's handle to the Qt output of that name, and from that output's geometry to
// the containment covering the same area. It fails if the output is not attached or no desktop of
// the current activity matches.
Result<PlasmaPictures::Containment> PlasmaPictures::containmentOf(const Screen& screen) const {
    QScreen* output = nullptr;
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->name().toStdString() == screen.handle)
            output = candidate;
    }
    if (output == nullptr)
        return Status::failure("The screen " + screen.localizedName + " is not attached.");
    Result<nlohmann::json> desktops = shell_.evaluate(listScript);
    if (!desktops)
        return desktops.status();
    // Position and size must all agree: two 1920x1080 outputs side by side differ only in x, 0
    // against 1920. A missing field reads as -1, and a width or height of -1 fits no attached
    // output.
    const QRect area = output->geometry();
    for (const auto& d : *desktops) {
        if (d.value("x", -1) == area.x() && d.value("y", -1) == area.y() &&
            d.value("width", -1) == area.width() && d.value("height", -1) == area.height()) {
            // The numeric id becomes text because a setting address holds its group as a string;
            // plasmaScriptAddress() turns "42" back into 42 for the scripts.
            Containment found{std::to_string(d.value("id", -1)), d.value("plugin", ""),
                              std::nullopt};
            // The script answers null when the Image key is absent, and image then stays empty,
            // which is distinct from a key set to empty text.
            if (d.contains("image") && d["image"].is_string())
                found.image = d["image"].get<std::string>();
            return found;
        }
    }
    return Status::failure("Plasma shows no desktop on " + screen.localizedName + ".");
}

// Has three outcomes: a failure when the containment cannot be found, an empty optional when no
// image file is in use, and otherwise the picture.
PictureLookup PlasmaPictures::desktopImagePath(const Screen& screen) const {
    Result<Containment> containment = containmentOf(screen);
    if (!containment)
        return containment.status();
    // Another plugin (a colour, a slideshow) or the theme's default: no file.
    if (containment->plugin != imagePlugin || !containment->image || containment->image->empty())
        return std::optional<std::string>();
    const QUrl url(QString::fromStdString(*containment->image));
    if (url.isLocalFile())
        return std::optional<std::string>(url.toLocalFile().toStdString());
    return std::optional<std::string>(*containment->image);
}

Result<std::vector<SettingChange>> PlasmaPictures::backdropChanges(const Screen& screen,
                                                                   const std::string& path,
                                                                   const PictureOptions&) const {
    Result<Containment> containment = containmentOf(screen);
    if (!containment)
        return containment.status();
    const std::string& id = containment->id;
    const std::string url =
        QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
    return std::vector<SettingChange>{{at(id, imageKey), url},
                                      {at(id, fillModeKey), fillModeStretch},
                                      {at(id, plasmaWallpaperPlugin), imagePlugin}};
}

// Leaves FillMode alone, unlike backdropChanges(), so the picture is shown with whatever mode the
// containment already has.
Status PlasmaPictures::setDesktopImage(const Screen& screen, const std::string& path,
                                       const std::optional<PictureOptions>&) {
    Result<Containment> containment = containmentOf(screen);
    if (!containment)
        return containment.status();
    PlasmaSettings settings;
    const std::string url =
        QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
    // Both writes go to plasmashell in one script, image before plugin. Neither is a deletion, so
    // no containment has to be reloaded and changed() need not be called afterwards.
    const auto results =
        settings.change({{at(containment->id, imageKey), SettingValue(url)},
                         {at(containment->id, plasmaWallpaperPlugin), SettingValue(imagePlugin)}});
    for (const Status& result : results) {
        if (!result)
            return result;
    }
    return Status::success();
}

} // namespace ondrala::linux_desktop
