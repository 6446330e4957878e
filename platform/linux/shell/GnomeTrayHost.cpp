/*
 * Finds out why GNOME Shell shows no status items and tells the user what to do about it.
 * askAboutAppIndicator() puts one question per extension id to the shell, gathers the answers in a
 * shared record and, with the last one, adds what is on disk. adviseOnAppIndicator() turns both
 * into a single advice, and adviceText() puts it into words. GnomeTrayNotice shows those words
 * and, for an extension that is switched off, has a button that asks the shell to enable it and
 * reports the outcome in the same window.
 */
#include "platform/linux/shell/GnomeTrayHost.h"

#include "platform/linux/desktop/gnome/GnomeShell.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

namespace ondrala::linux_shell {

namespace {

using linux_desktop::ExtensionState;
using linux_desktop::GnomeShell;

// How long the shell may take over switching the extension on.
constexpr std::chrono::milliseconds enableTimeout{5000};

// The user's own folder comes first, then the system's. A relative XDG_DATA_HOME counts as unset
// and HOME is used instead; with neither usable, only the system folders remain. With HOME=/home/u
// and nothing else set, the result is /home/u/.local/share, /usr/local/share and /usr/share, each
// followed by gnome-shell/extensions.
std::vector<std::filesystem::path> extensionFolders() {
    std::vector<std::filesystem::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && dataHome[0] == '/')
        folders.emplace_back(dataHome);
    else if (home && home[0] == '/')
        folders.push_back(std::filesystem::path(home) / ".local" / "share");
    // Empty counts as unset. Empty and relative entries are dropped, so "/a::b" gives only /a.
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream dirs(dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && dir[0] == '/')
            folders.emplace_back(dir);
    for (auto& folder : folders)
        folder = folder / "gnome-shell" / "extensions";
    return folders;
}

void say(const QString& text) {
    std::cerr << "ondrala: " << text.toStdString() << std::endl;
}

} // namespace

// The state decides before the order of the ids does: On, then SwitchedOff, then NotLoaded, and
// the disk is considered only after these. If the first id is in Error and the second is Disabled,
// the advice is SwitchedOff for the second. Among ids in equal states the earlier one wins.
// Vectors shorter than the id list are accepted; the ids beyond their end are passed over.
AppIndicatorAdvice adviseOnAppIndicator(const std::vector<std::optional<QVariantMap>>& infos,
                                        const std::vector<bool>& onDisk) {
    using Kind = AppIndicatorAdvice::Kind;
    // The most hopeful first: one that is on is about to host the item.
    std::optional<AppIndicatorAdvice> switchedOff, notLoaded;
    bool answered = false;
    for (std::size_t i = 0; i < infos.size() && i < appIndicatorUuids.size(); ++i) {
        if (!infos[i])
            continue;
        // Set for an empty map too: a shell that does not know the id has still answered, and that
        // is what gives the disk check below its meaning.
        answered = true;
        if (infos[i]->isEmpty())
            continue; // unknown to the shell
        const std::string uuid = appIndicatorUuids[i];
        const std::optional<ExtensionState> state = linux_desktop::extensionStateIn(*infos[i]);
        if (!state)
            continue; // an answer without one says nothing of it
        switch (*state) {
        case ExtensionState::Enabled:
            // Returns at once, even when an earlier id was already noted as off or not loaded.
            return {Kind::On, uuid, {}};
        case ExtensionState::Disabled:
        case ExtensionState::Initialized:
            if (!switchedOff)
                switchedOff = AppIndicatorAdvice{Kind::SwitchedOff, uuid, {}};
            break;
        case ExtensionState::Error:
        case ExtensionState::OutOfDate:
            // A missing "error" entry becomes an empty string, which adviceText() leaves out of
            // its sentence.
            if (!notLoaded)
                notLoaded = AppIndicatorAdvice{
                    Kind::NotLoaded, uuid,
                    infos[i]->value(QStringLiteral("error")).toString().toStdString()};
            break;
        default: // being downloaded or uninstalled
            break;
        }
    }
    if (switchedOff)
        return *switchedOff;
    if (notLoaded)
        return *notLoaded;
    // Without one answer, a folder on disk proves nothing about what the shell has loaded, so this
    // comes before the disk check. An id whose state was passed over above also ends up at that
    // check.
    if (!answered)
        return {Kind::Unknown, {}, {}};
    for (std::size_t i = 0; i < onDisk.size() && i < appIndicatorUuids.size(); ++i)
        if (onDisk[i])
            return {Kind::AfterLogin, appIndicatorUuids[i], {}};
    return {Kind::NotInstalled, {}, {}};
}

// Looks for metadata.json, so an empty folder left behind does not count as installed. With the
// error code, a folder that cannot be read counts as not having it instead of throwing.
bool extensionOnDisk(const std::string& uuid) {
    std::error_code ignored;
    for (const auto& folder : extensionFolders())
        if (std::filesystem::exists(folder / uuid / "metadata.json", ignored))
            return true;
    return false;
}

QString adviceHeadline() {
    return QStringLiteral("Ondrala is running, but GNOME Shell shows no status items.");
}

QString adviceText(const AppIndicatorAdvice& advice) {
    using Kind = AppIndicatorAdvice::Kind;
    const QString uuid = QString::fromStdString(advice.uuid);
    const QString package = QString::fromLatin1(appIndicatorPackage);
    switch (advice.kind) {
    case Kind::SwitchedOff:
        return QStringLiteral("GNOME shows them with its AppIndicator extension (%1), which is "
                              "installed but switched off. Turn it on, and Ondrala's item "
                              "appears in the top bar.")
            .arg(uuid);
    case Kind::On:
        return QStringLiteral("GNOME's AppIndicator extension (%1) is on, but has not started "
                              "showing status items yet. If Ondrala's item does not appear, turn "
                              "the extension off and on again in the Extensions app.")
            .arg(uuid);
    case Kind::NotLoaded:
        // The three values go in with one arg() call, so a "%1" inside the shell's error text is
        // not replaced in turn. An error "x" reads "could not load it (x)."; an empty one leaves
        // no brackets.
        return QStringLiteral("GNOME's AppIndicator extension (%1) is installed, but GNOME Shell "
                              "could not load it%2. Install the package %3 for this version of "
                              "GNOME, then log out and in.")
            .arg(uuid,
                 advice.error.empty()
                     ? QString()
                     : QStringLiteral(" (%1)").arg(QString::fromStdString(advice.error)),
                 package);
    case Kind::AfterLogin:
        return QStringLiteral("GNOME's AppIndicator extension (%1) is installed, but GNOME loads "
                              "an extension installed while it runs only at the next login: log "
                              "out and in, and Ondrala offers to turn it on.")
            .arg(uuid);
    case Kind::NotInstalled:
        return QStringLiteral("GNOME shows them with its AppIndicator extension, which is not "
                              "installed. Install the package %1 (its name on Debian, Ubuntu and "
                              "Fedora), then log out and in, and Ondrala offers to turn it on.")
            .arg(package);
    case Kind::Unknown:
        break;
    }
    // Reached for Unknown: the words claim neither that the extension is installed nor that it is
    // missing, and cover both installing it and turning it on.
    return QStringLiteral("GNOME shows them with its AppIndicator extension: install the package "
                          "%1 (its name on Debian, Ubuntu and Fedora), log out and in, and turn "
                          "the extension on in the Extensions app.")
        .arg(package);
}

QString meanwhileText() {
    return QStringLiteral("Meanwhile, \"Go Live\" and \"End Live\" work from the right-click menu "
                          "of Ondrala in the dock or the app grid, and in a terminal as "
                          "`ondrala go-live` and `ondrala end-live`.");
}

QString notSwitchedOnText() {
    return QStringLiteral("GNOME did not turn the AppIndicator extension on: it loads an extension "
                          "installed while it runs only at the next login. Log out and in, and "
                          "Ondrala offers to turn it on.");
}

void askAboutAppIndicator(std::chrono::milliseconds timeout, QObject* context,
                          std::function<void(AppIndicatorAdvice)> done) {
    // Shared by the callbacks, which run after this function has returned; the last one to let go
    // frees it.
    struct Answers {
        std::vector<std::optional<QVariantMap>> infos;
        std::size_t left;
        std::function<void(AppIndicatorAdvice)> done;
    };
    // The count starts at the full number of ids before the first question goes out, so even an
    // immediate answer cannot finish the round early.
    auto answers = std::make_shared<Answers>(
        Answers{std::vector<std::optional<QVariantMap>>(appIndicatorUuids.size()),
                appIndicatorUuids.size(), std::move(done)});
    for (std::size_t i = 0; i < appIndicatorUuids.size(); ++i) {
        // Each call ends by its timeout at the latest: a shell that hangs
        // delays the advice, never the program.
        GnomeShell::askExtensionInfo(
            appIndicatorUuids[i], timeout, context, [answers, i](std::optional<QVariantMap> info) {
                // Stored by index, so answers may come in any order and still match their ids.
                // With two ids the count goes from 2 to 1 and returns, then from 1 to 0 and gives
                // the advice. This needs exactly one callback per question, with nullopt standing
                // for no answer.
                answers->infos[i] = std::move(info);
                if (--answers->left > 0)
                    return;
                std::vector<bool> onDisk;
                for (const char* uuid : appIndicatorUuids)
                    onDisk.push_back(extensionOnDisk(uuid));
                answers->done(adviseOnAppIndicator(answers->infos, onDisk));
            });
    }
}

GnomeTrayNotice::GnomeTrayNotice(const AppIndicatorAdvice& advice) : advice_(advice) {
    setWindowTitle(QStringLiteral("Ondrala"));
    setModal(false);
    // The window deletes itself when closed, so it must be created with new, and a pointer to it
    // is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The labels and buttons are made without a parent; adding them to this layout makes the
    // window their owner.
    auto* layout = new QVBoxLayout(this);
    auto* headline = new QLabel(adviceHeadline());
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    headline->setWordWrap(true);
    text_ = new QLabel(adviceText(advice));
    text_->setWordWrap(true);
    text_->setMinimumWidth(420);
    auto* meanwhile = new QLabel(meanwhileText());
    meanwhile->setWordWrap(true);
    meanwhile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    if (advice.kind == AppIndicatorAdvice::Kind::SwitchedOff) {
        // The action role keeps the window open after the click, so the answer can be shown in it.
        // For other kinds turnOn_ stays null, and turnOn() and turnedOn() rely on being reached
        // through this button alone.
        turnOn_ = buttons->addButton(QStringLiteral("Turn On"), QDialogButtonBox::ActionRole);
        turnOn_->setDefault(true);
        connect(turnOn_, &QPushButton::clicked, this, &GnomeTrayNotice::turnOn);
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(headline);
    layout->addWidget(text_);
    layout->addWidget(meanwhile);
    layout->addWidget(buttons);
}

void GnomeTrayNotice::turnOn() {
    // Disabled before asking, so a second click cannot send another request while the first is
    // pending.
    turnOn_->setEnabled(false);
    // The callback uses this window, which the user may close before the answer comes, up to 5
    // seconds later; that is why the window is also passed as the context.
    GnomeShell::askToEnableExtension(advice_.uuid, enableTimeout, this,
                                     [this](bool done) { turnedOn(done); });
}

// Either way the button goes, so one notice makes one successful or failed attempt. A failure is
// also written to standard error.
void GnomeTrayNotice::turnedOn(bool done) {
    if (done) {
        // The window closes itself once the extension hosts the item.
        text_->setText(QStringLiteral("GNOME has turned the AppIndicator extension on: Ondrala's "
                                      "item appears in the top bar in a moment."));
        turnOn_->hide();
        return;
    }
    text_->setText(notSwitchedOnText());
    turnOn_->hide();
    say(notSwitchedOnText());
}

} // namespace ondrala::linux_shell
