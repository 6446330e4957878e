#pragma once
// The program's one kind of alert, as a modal message box.
#include "platform/System.h"

namespace ondrala::linux_shell {

class MessageBoxAlerts : public Alerts {
  public:
    void runModal(const std::string& title, const std::string& text) override;
};

} // namespace ondrala::linux_shell
