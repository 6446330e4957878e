#include "platform/linux/obs/SettingsFilesWatch.h"

#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>
#include <set>

namespace ondrala::linux_obs {

namespace {

QString pathString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The deepest folder that exists on the way from `highest` down to the
// file's own; empty when not even `highest` does.
std::filesystem::path deepestExistingFolder(const SettingsFilesWatch::File& file) {
    const std::filesystem::path highest = file.highestFolder.lexically_normal();
    for (std::filesystem::path folder = file.path.parent_path().lexically_normal();;
         folder = folder.parent_path()) {
        if (isFolder(folder))
            return folder;
        if (folder == highest || folder == folder.parent_path() || folder.empty())
            return {};
    }
}

} // namespace

SettingsFilesWatch::SettingsFilesWatch(std::vector<File> files, std::chrono::milliseconds settle,
                                       std::function<void()> changed, QObject* parent)
    : QObject(parent), files_(std::move(files)), changed_(std::move(changed)),
      watcher_(new QFileSystemWatcher(this)), settle_(new QTimer(this)) {
    settle_->setSingleShot(true);
    settle_->setInterval(settle);
    connect(settle_, &QTimer::timeout, this, [this] { settled(); });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { noticed(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { noticed(); });
    arm();
}

SettingsFilesWatch::~SettingsFilesWatch() = default;

void SettingsFilesWatch::noticed() {
    // Not restarted by later changes, so a folder that keeps changing
    // cannot hold the news back.
    if (!settle_->isActive())
        settle_->start();
}

void SettingsFilesWatch::settled() {
    arm();
    // Last: the call may end the watch.
    changed_();
}

void SettingsFilesWatch::arm() {
    // A file is watched by what it is now: one replaced since is watched
    // afresh, one removed no longer, and its folder tells when it comes back.
    if (const QStringList files = watcher_->files(); !files.isEmpty())
        watcher_->removePaths(files);
    QStringList files;
    std::set<QString> folders;
    for (const File& file : files_) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file.path, error))
            files.push_back(pathString(file.path));
        if (const auto folder = deepestExistingFolder(file); !folder.empty())
            folders.insert(pathString(folder));
    }
    QStringList unwanted;
    for (const QString& folder : watcher_->directories()) {
        if (!folders.erase(folder))
            unwanted.push_back(folder);
    }
    if (!unwanted.isEmpty())
        watcher_->removePaths(unwanted);
    QStringList added(folders.begin(), folders.end());
    added += files;
    if (!added.isEmpty())
        watcher_->addPaths(added);
}

} // namespace ondrala::linux_obs
