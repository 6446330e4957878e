#pragma once
// GNOME Shell's lists of extensions in GSettings (org.gnome.shell
// enabled-extensions and disabled-extensions): the changes that turn one
// extension off the way the shell itself does (out of the enabled list, into
// the disabled one, which also wins over an extension the session mode
// enables, as Ubuntu's does for its desktop icons). Values are GSettings'
// own text for the lists, as the journal reads them back.
#include "platform/DesktopSettings.h"

#include <string>
#include <vector>

namespace ondrala::linux_desktop {

// The changes that turn `uuid` off; none when the lists already have it off.
// A failure when the schema is not installed.
Result<std::vector<SettingChange>> extensionOffChanges(const std::string& uuid);

// The same from the lists as they are now. The user's other extensions keep
// their places in both lists.
std::vector<SettingChange> extensionOffChanges(const std::string& uuid,
                                               std::vector<std::string> enabled,
                                               std::vector<std::string> disabled);

} // namespace ondrala::linux_desktop
