#pragma once
// Says when some settings files may have changed: written in place, replaced
// by another file (as programs save safely), removed, or created later along
// with the folders above them. A burst of changes (a save is several) is told
// once, a short while after the first.
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace ondrala::linux_obs {

class SettingsFilesWatch : public QObject {
  public:
    struct File {
        std::filesystem::path path;
        // The highest folder watched for the file to appear: above it
        // nothing is watched (a home folder changes all the time).
        std::filesystem::path highestFolder;
    };

    SettingsFilesWatch(std::vector<File> files, std::chrono::milliseconds settle,
                       std::function<void()> changed, QObject* parent = nullptr);
    ~SettingsFilesWatch() override;

  private:
    void arm();
    void noticed();
    void settled();

    std::vector<File> files_;
    std::function<void()> changed_;
    QFileSystemWatcher* watcher_;
    QTimer* settle_;
};

} // namespace ondrala::linux_obs
