#pragma once
// GNOME Shell shows status items only through its AppIndicator extension,
// which Debian and Fedora install switched off, or not at all. With no tray
// host there, the user is told what to do about the extension (switch it on
// from here when it is installed, which package to install when it is not)
// and how to go live meanwhile: from the dock and from a terminal.
#include <QDialog>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace ondrala::linux_shell {

// The extension's ids: Debian's and Ubuntu's, then upstream's (Fedora's).
inline constexpr std::array<const char*, 2> appIndicatorUuids = {
    "ubuntu-appindicators@ubuntu.com", "appindicatorsupport@rgcjonas.gmail.com"};
// Its package on Debian, Ubuntu and Fedora alike.
inline constexpr const char* appIndicatorPackage = "gnome-shell-extension-appindicator";

// What can be done about the AppIndicator extension.
struct AppIndicatorAdvice {
    enum class Kind {
        SwitchedOff,  // known to the shell and off: it can be switched on from here
        On,           // on, but its host has not come (yet)
        NotLoaded,    // the shell could not load it (an error, another GNOME version)
        AfterLogin,   // on disk, but installed after the shell started
        NotInstalled, // nowhere
        Unknown,      // the shell did not answer
    };
    Kind kind = Kind::Unknown;
    std::string uuid;  // the extension concerned, for all but NotInstalled and Unknown
    std::string error; // the shell's reason, for NotLoaded
    bool operator==(const AppIndicatorAdvice&) const = default;
};

// The advice from the shell's GetExtensionInfo answer for each id of
// appIndicatorUuids, in that order (an empty map for an id the shell does not
// know, nullopt for no answer), and whether each id has a folder in one of
// the places GNOME looks for extensions.
AppIndicatorAdvice adviseOnAppIndicator(const std::vector<std::optional<QVariantMap>>& infos,
                                        const std::vector<bool>& onDisk);

// Whether the extension `uuid` has a folder where GNOME looks for extensions:
// under XDG_DATA_HOME and under each of XDG_DATA_DIRS.
bool extensionOnDisk(const std::string& uuid);

// The words for the user: what is wrong and what to do, then how to go live
// meanwhile.
QString adviceHeadline();
QString adviceText(const AppIndicatorAdvice& advice);
QString meanwhileText();
// When GNOME would not switch the extension on.
QString notSwitchedOnText();

// Asks GNOME Shell about the extension without waiting for it: `done` gets
// the advice once the shell has answered or `timeout` has passed, unless
// `context` is gone by then.
void askAboutAppIndicator(std::chrono::milliseconds timeout, QObject* context,
                          std::function<void(AppIndicatorAdvice)> done);

// The small window that gives the advice, non-modal. When the extension is
// switched off it offers to switch it on; GNOME's answer is shown in it.
class GnomeTrayNotice : public QDialog {
  public:
    explicit GnomeTrayNotice(const AppIndicatorAdvice& advice);

  private:
    void turnOn();
    void turnedOn(bool done);

    AppIndicatorAdvice advice_;
    QLabel* text_;
    QPushButton* turnOn_ = nullptr;
};

} // namespace ondrala::linux_shell
