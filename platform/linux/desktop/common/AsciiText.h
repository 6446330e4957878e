#pragma once
// Desktop names, entry ids, window classes and theme colours are compared
// without regard to case; they are ASCII, so no locale is involved.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace ondrala::linux_desktop {

inline std::string asciiLowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace ondrala::linux_desktop
