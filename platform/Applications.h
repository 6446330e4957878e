#pragma once
// The applications running in the user's session.
#include "platform/Status.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrala {

enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };
enum class ActivationOptions { AllWindows = 1 };

class RunningApplication {
  public:
    virtual ~RunningApplication() = default;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual pid_t processIdentifier() const = 0;
    // The name shown to the user, or nullopt when it has none.
    virtual std::optional<std::string> localizedName() const = 0;
    virtual bool isHidden() const = 0;
    // Each fails, with the reason, when the request could not be made; the
    // application then stays as it was.
    virtual Status hide() = 0;
    virtual Status unhide() = 0;
    virtual Status activateWithOptions(ActivationOptions options) = 0;
};

class Applications {
  public:
    virtual ~Applications() = default;
    // The running applications in the platform's order; empty where the
    // platform cannot list them. Never fails.
    virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications() const = 0;
};

} // namespace ondrala
