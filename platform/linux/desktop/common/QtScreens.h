#pragma once
// The screens Qt reports, known by their RandR output names.
#include "platform/Screens.h"

namespace ondrala::linux_desktop {

class QtScreens : public Screens {
  public:
    std::vector<Screen> screens() const override;
};

} // namespace ondrala::linux_desktop
