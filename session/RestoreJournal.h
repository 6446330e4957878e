#pragma once
// The one record of every desktop setting Ondrala changes: per setting its
// address, the user's value from before Ondrala's first change (or that it was
// absent) and the value Ondrala set. It is how ending live, a restart after a
// crash, or a retry puts the desktop back exactly.
//
// Crash contract: the journal is written whole and atomically (the crash-safe
// writer), once per step, and always BEFORE the changes it records reach the
// desktop (files the caller gives to `apply` go in the same step, renamed
// before the journal, and are on disk with it before any change); an entry is forgotten only AFTER
// its setting has been put back and read back. A kill at any instant therefore leaves every changed
// setting recorded. Restoring twice is harmless: a setting that no longer holds what Ondrala set is
// taken for the user's own choice and kept.
#include "platform/DesktopSettings.h"
#include "session/AtomicFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondrala {

class RestoreJournal {
  public:
    // `location` gives the journal's file, or nullopt when the user has no
    // place for it (then nothing may be changed).
    RestoreJournal(DesktopSettings& settings,
                   std::function<std::optional<std::filesystem::path>()> location);

    // Records and then makes `changes`, in order. A setting recorded already
    // keeps its first before-value (the user's) and takes the new value to
    // set. Values that are already set are not written again. Fails, having
    // changed nothing, when a setting cannot be read or the journal cannot be
    // written; a setting that cannot be written fails with the service's
    // reason, after the others have been written (everything recorded is
    // then put back by `restore`).
    // `alsoRecord` is recorded in the same write but not changed (the caller
    // changes it next, through `apply`, which then has nothing to record).
    // `alongside` (the session's own file) is written in the same crash-safe
    // step as the journal, renamed before it, even when the journal itself
    // does not change: both are on disk before the first change, for the
    // price of one wait for the disk per file and one for the directory.
    // Changes that `mayFail` selects fail without failing the step (Go Live's
    // icon setting, sent with the pictures: icons left on screen are no
    // reason to stay off air); they stay recorded, and putting them back
    // then finds the user's value and forgets them.
    Status apply(const std::vector<SettingChange>& changes,
                 const std::vector<SettingChange>& alsoRecord = {},
                 const std::vector<FileReplacement>& alongside = {},
                 const std::function<bool(const SettingAddress&)>& mayFail = {});

    // Puts back the recorded settings that `which` selects (every one when
    // empty), the last recorded first: a setting that still holds what
    // Ondrala set gets the user's value back (or is reset where it was
    // absent); one the user changed meanwhile keeps the user's value. Each is
    // read back and forgotten only then (an entry that cannot be forgotten,
    // the journal's directory being read-only, stays: it holds the user's
    // value now, and the next restore forgets it). A failure names every
    // setting that could not be put back, and why; those stay recorded for
    // the next try.
    Status restore(const std::function<bool(const SettingAddress&)>& which = {});

    // The same for several groups in one step, one after the other, each
    // selected by its own `stages` entry (a setting by the first that selects
    // it; one selected by none stays recorded): one read, then each group's
    // changes, the next group's sent only once the settings service has
    // accepted every change of the groups before (a group that fails leaves
    // the later ones untouched and recorded, and unnamed in the failure),
    // then one read back of all that was sent and one write of the journal.
    // End Live puts back the pictures and then the icon setting so, without
    // writing the journal to disk in between.
    using Selector = std::function<bool(const SettingAddress&)>;
    Status restoreInStages(const std::vector<Selector>& stages);

    // Takes settings changed by an earlier version of the program, which kept
    // only the user's values: each is recorded with its value now as the
    // value Ondrala set, unless recorded already.
    Status adopt(const std::vector<std::pair<SettingAddress, SettingRead>>& before);

    // Whether any setting is recorded (on disk: what a crash left counts).
    bool holdsAny() const;
    bool holds(const SettingAddress& address) const;

    struct Entry {
        SettingAddress address;
        SettingRead before;
        SettingValue set;
        bool operator==(const Entry&) const = default;
    };
    // What is recorded now; empty when the file is missing or unreadable.
    std::vector<Entry> entries() const;

  private:
    Status store(const std::vector<Entry>& entries,
                 const std::vector<FileReplacement>& alongside = {}) const;

    DesktopSettings& settings_;
    std::function<std::optional<std::filesystem::path>()> location_;
};

} // namespace ondrala
