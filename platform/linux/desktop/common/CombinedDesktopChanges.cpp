/*
 * Passes one callback to several sources and returns a single object that owns the subscriptions
 * they gave.
 */
#include "platform/linux/desktop/common/CombinedDesktopChanges.h"

namespace ondrala::linux_desktop {

namespace {

class Subscriptions : public DesktopChangeSubscription {
  public:
    std::vector<std::unique_ptr<DesktopChangeSubscription>> held;
};

} // namespace

std::unique_ptr<DesktopChangeSubscription>
CombinedDesktopChanges::subscribe(std::function<void()> changed) {
    auto all = std::make_unique<Subscriptions>();
    for (const auto& source : sources_) {
        // A source that returns null is left out; the result may hold nothing but is itself never
        // null.
        if (auto one = source->subscribe(changed))
            all->held.push_back(std::move(one));
    }
    return all;
}

} // namespace ondrala::linux_desktop
