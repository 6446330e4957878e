/*
 * Routes each settings call to the service named by the address's store, looked up in `stores_`,
 * which add() fills and which owns the services. Reads are grouped by service and put back in the
 * caller's order, while batched changes are cut into consecutive runs so that their order holds
 * across services too. An address whose store was not added gives a failed Status.
 */
#include "platform/linux/desktop/common/LinuxSettings.h"

namespace ondrala::linux_desktop {

void LinuxSettings::add(const std::string& store, std::unique_ptr<DesktopSettings> settings) {
    // Adding a name a second time destroys the service held before, along with the use of pointers
    // storeOf() gave out for it.
    stores_[store] = std::move(settings);
}

Result<DesktopSettings*> LinuxSettings::storeOf(const SettingAddress& address) {
    // find() rather than [], which would insert a null service for an unknown name, and changed()
    // would then call through it.
    const auto found = stores_.find(address.store);
    if (found == stores_.end())
        return Status::failure("No settings service " + address.store + " for " +
                               address.describe());
    return found->second.get();
}

Result<std::vector<SettingRead>> LinuxSettings::read(const std::vector<SettingAddress>& addresses) {
    // One read per service, then the values back in the order asked.
    std::map<std::string, std::vector<std::size_t>> positions;
    // Both maps are filled in step, so byStore[s][j] was asked at positions[s][j]. Asking xfconf,
    // gsettings, xfconf gives positions {0, 2} and {1}; the second xfconf answer then lands in
    // values[2].
    std::map<std::string, std::vector<SettingAddress>> byStore;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        positions[addresses[i].store].push_back(i);
        byStore[addresses[i].store].push_back(addresses[i]);
    }
    std::vector<SettingRead> values(addresses.size());
    for (const auto& [store, list] : byStore) {
        // One unknown or failing service fails the whole read; values already fetched from others
        // are not returned.
        Result<DesktopSettings*> settings = storeOf(list.front());
        if (!settings)
            return settings.status();
        Result<std::vector<SettingRead>> read = (*settings)->read(list);
        if (!read)
            return read.status();
        for (std::size_t j = 0; j < list.size(); ++j)
            values[positions[store][j]] = std::move((*read)[j]);
    }
    return values;
}

Status LinuxSettings::write(const SettingAddress& address, const SettingValue& value) {
    Result<DesktopSettings*> settings = storeOf(address);
    return settings ? (*settings)->write(address, value) : settings.status();
}

Status LinuxSettings::reset(const SettingAddress& address) {
    Result<DesktopSettings*> settings = storeOf(address);
    return settings ? (*settings)->reset(address) : settings.status();
}

std::vector<Status> LinuxSettings::change(const std::vector<SettingWrite>& writes) {
    // Each run of one service's settings goes to it whole, in order.
    std::vector<Status> results;
    std::size_t start = 0;
    while (start < writes.size()) {
        // For stores A, A, B, A this makes three calls, {A, A}, {B}, {A}. Joining the last A to
        // the first two would make it overtake B.
        std::size_t end = start;
        while (end < writes.size() && writes[end].first.store == writes[start].first.store)
            ++end;
        const std::vector<SettingWrite> run(writes.begin() + static_cast<std::ptrdiff_t>(start),
                                            writes.begin() + static_cast<std::ptrdiff_t>(end));
        Result<DesktopSettings*> settings = storeOf(run.front().first);
        if (!settings) {
            // One copy of the failure per write keeps results in line with `writes`. The loop goes
            // on, so later runs are still tried.
            results.insert(results.end(), run.size(), settings.status());
        } else {
            for (Status& status : (*settings)->change(run))
                results.push_back(std::move(status));
        }
        start = end;
    }
    return results;
}

void LinuxSettings::changed() {
    for (auto& [store, settings] : stores_)
        settings->changed();
}

} // namespace ondrala::linux_desktop
