#pragma once
// A menu as lines a test compares at a glance: "---" for a separator, else
// what `describe` says of the item (its title unless told), then " | checked"
// and " | disabled" where they apply.
#include "platform/Menu.h"

#include <functional>
#include <string>
#include <vector>

namespace ondrala::testing {

std::vector<std::string> menuRows(
    const Menu& menu, const std::function<std::string(const MenuItem&)>& describe =
                          [](const MenuItem& item) { return item.title; });

} // namespace ondrala::testing
