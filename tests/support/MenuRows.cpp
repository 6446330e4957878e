/*
 * Turns each menu item into one string, in menu order; an empty menu gives an empty vector.
 */
#include "tests/support/MenuRows.h"

namespace ondrala::testing {

std::vector<std::string> menuRows(const Menu& menu,
                                  const std::function<std::string(const MenuItem&)>& describe) {
    std::vector<std::string> out;
    for (const auto& item : menu.items) {
        // describe is not called for a separator, but a disabled one still reads "--- | disabled".
        std::string line = item.isSeparator ? "---" : describe(item);
        if (item.state)
            line += " | checked";
        if (!item.enabled)
            line += " | disabled";
        out.push_back(line);
    }
    return out;
}

} // namespace ondrala::testing
