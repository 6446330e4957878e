#pragma once
// Ends the program by leaving the Qt event loop; the entry point then
// returns 0.
#include "platform/System.h"

namespace ondrala::linux_shell {

class QtApplicationControl : public ApplicationControl {
  public:
    void terminate() override;
};

} // namespace ondrala::linux_shell
