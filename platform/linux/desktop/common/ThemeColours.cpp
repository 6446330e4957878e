/*
 * Finds a theme's files on disk, cuts CSS text into rules and reads colour values out of it. The
 * functions share no state and work as steps: findThemeFile searches a list such as
 * themeDirectories returns, cssRules splits the sheet's text, and parseCssColour reads a
 * declaration's value, which isDarkColour can then judge. None of them opens a file, so the caller
 * hands cssRules text it has already read. A value that is no known colour gives nullopt, while a
 * sheet that breaks off still gives the rules found so far.
 */
#include "platform/linux/desktop/common/ThemeColours.h"

#include "platform/linux/desktop/common/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace ondrala::linux_desktop {

namespace {

// Capitals are refused here; parseCssColour lowers the whole text first, so "#FFF" still reads.
std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

std::optional<CssColour> fromHex(std::string_view digits) {
    std::vector<int> values;
    for (char c : digits) {
        const auto value = hexDigit(c);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    // Indexes values unchecked, so it may run only once the switch has settled the digit count. A
    // short digit stands for itself doubled: 8 * 17 = 136, the same as "88" (8 * 16 + 8).
    const auto channel = [&](std::size_t i, bool shortForm) {
        return shortForm ? (values[i] * 17) / 255.0
                         : (values[2 * i] * 16 + values[2 * i + 1]) / 255.0;
    };
    switch (values.size()) {
    case 3:
        return CssColour{channel(0, true), channel(1, true), channel(2, true), 1};
    case 6:
        return CssColour{channel(0, false), channel(1, false), channel(2, false), 1};
    case 8:
        return CssColour{channel(0, false), channel(1, false), channel(2, false),
                         channel(3, false)};
    // Other lengths are refused, the four digits of "#rgba" among them.
    default:
        return std::nullopt;
    }
}

// "r, g, b" or "r, g, b, a": channels 0..255 (or percentages), alpha 0..1.
std::optional<CssColour> fromFunction(std::string_view arguments, bool withAlpha) {
    std::vector<double> values;
    while (!arguments.empty()) {
        const auto comma = arguments.find(',');
        // Without a comma, npos as the count takes all that is left. The copy is needed because
        // strtod wants a terminated string, which a view does not promise.
        const std::string part(cssTrimmed(arguments.substr(0, comma)));
        if (part.empty())
            return std::nullopt;
        char* end = nullptr;
        double value = std::strtod(part.c_str(), &end);
        // What follows the number may be blank or a percent sign; "12px" is refused. The view
        // points into part and is valid only in this round.
        const std::string_view rest = cssTrimmed(std::string_view(end));
        if (end == part.c_str() || (!rest.empty() && rest != "%"))
            return std::nullopt;
        // The count of values so far tells which one this is: 50% becomes 127.5 as one of the
        // first three, but 0.5 as the fourth, the alpha.
        if (rest == "%")
            value = value / 100.0 * (values.size() < 3 ? 255.0 : 1.0);
        values.push_back(value);
        if (comma == std::string_view::npos)
            break;
        arguments.remove_prefix(comma + 1);
    }
    // The count must fit the function's name: rgb() with an alpha and rgba() without one are both
    // refused.
    if (values.size() != (withAlpha ? 4u : 3u))
        return std::nullopt;
    // Out-of-range numbers are clamped, not refused: 300 counts as 255 and gives 1.0.
    const auto channel = [](double v) { return std::clamp(v, 0.0, 255.0) / 255.0; };
    return CssColour{channel(values[0]), channel(values[1]), channel(values[2]),
                     withAlpha ? std::clamp(values[3], 0.0, 1.0) : 1.0};
}

// Undoes the sRGB transfer curve, since luminance weights hold for linear light only: a channel of
// 0.5 gives about 0.214.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

std::optional<CssColour> parseCssColour(std::string_view text) {
    const std::string value = asciiLowercase(cssTrimmed(text));
    if (value == "black")
        return CssColour{0, 0, 0, 1};
    if (value == "white")
        return CssColour{1, 1, 1, 1};
    if (value == "transparent")
        return CssColour{0, 0, 0, 0};
    if (value.size() > 1 && value[0] == '#')
        return fromHex(std::string_view(value).substr(1));
    // The bracket is part of the name, so "rgb(" cannot match "rgba(...)". For "rgb(0, 0, 0)", 12
    // characters long, the arguments are the 12 - 4 - 1 = 7 between the brackets. The value must
    // start with the name, so a gradient with an rgb() inside is not taken for a colour.
    for (const bool withAlpha : {false, true}) {
        const std::string name = withAlpha ? "rgba(" : "rgb(";
        if (value.rfind(name, 0) == 0 && value.back() == ')')
            return fromFunction(
                std::string_view(value).substr(name.size(), value.size() - name.size() - 1),
                withAlpha);
    }
    return std::nullopt;
}

// Alpha plays no part: "transparent" is judged as the black its channels hold. Mid grey #808080
// has a luminance of about 0.216 and counts as light.
bool isDarkColour(const CssColour& colour) {
    const double luminance =
        0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
    return luminance < 0.179;
}

// Variables that are set but empty count as unset. The folders are listed without a look at
// whether they exist.
std::vector<std::filesystem::path> themeDirectories() {
    std::vector<std::filesystem::path> directories;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        directories.push_back(std::filesystem::path(dataHome) / "themes");
    else if (home && *home)
        directories.push_back(std::filesystem::path(home) / ".local/share/themes");
    if (home && *home)
        directories.push_back(std::filesystem::path(home) / ".themes");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // An empty entry, as in "/a::/b", would turn into the relative path "themes" and search
        // the working directory.
        if (!dir.empty())
            directories.push_back(std::filesystem::path(dir) / "themes");
        if (colon == std::string_view::npos)
            break;
        dirs.remove_prefix(colon + 1);
    }
    return directories;
}

std::optional<std::filesystem::path>
findThemeFile(const std::string& theme, const std::filesystem::path& inside,
              const std::vector<std::filesystem::path>& directories) {
    // A name that leaves its folder is no theme's.
    if (theme.empty() || theme.find('/') != std::string::npos || theme == "." || theme == "..")
        return std::nullopt;
    for (const auto& directory : directories) {
        // With an error code, a folder that is missing or can't be read counts as no match and the
        // search goes on, where the other overload would throw.
        std::error_code error;
        const auto file = directory / theme / inside;
        if (std::filesystem::is_regular_file(file, error))
            return file;
    }
    return std::nullopt;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view cssTrimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string withoutCssComments(std::string_view css) {
    std::string result;
    result.reserve(css.size());
    while (!css.empty()) {
        const auto open = css.find("/*");
        result.append(css.substr(0, open));
        if (open == std::string_view::npos)
            break;
        const auto close = css.find("*/", open + 2);
        if (close == std::string_view::npos)
            break;
        css.remove_prefix(close + 2);
    }
    return result;
}

std::vector<CssRule> cssRules(std::string_view css) {
    // The views below all point into this copy, so it has to live until the end; the rules
    // themselves store strings of their own.
    const std::string text = withoutCssComments(css);
    std::vector<CssRule> rules;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto brace = rest.find('{');
        if (brace == std::string_view::npos)
            break;
        std::string_view head = rest.substr(0, brace);
        // Statements before the rule (@import ...; @define-color ...;).
        if (const auto semicolon = head.rfind(';'); semicolon != std::string_view::npos)
            head.remove_prefix(semicolon + 1);
        const auto close = rest.find('}', brace);
        // In "a { b: c }" the braces are at 2 and 9, so the body is the 9 - 2 - 1 = 6 characters
        // between them. Without a closing brace it runs to the end of the text, and the rule is
        // still kept.
        const std::string_view body =
            rest.substr(brace + 1, close == std::string_view::npos ? close : close - brace - 1);
        CssRule rule;
        std::string_view selectors = head;
        while (true) {
            const auto comma = selectors.find(',');
            const std::string_view selector = cssTrimmed(selectors.substr(0, comma));
            // Empty selectors, as from a trailing comma, are dropped; a rule may end up with none.
            if (!selector.empty())
                rule.selectors.emplace_back(selector);
            if (comma == std::string_view::npos)
                break;
            selectors.remove_prefix(comma + 1);
        }
        std::string_view declarations = body;
        while (!declarations.empty()) {
            const auto semicolon = declarations.find(';');
            const std::string_view declaration = declarations.substr(0, semicolon);
            // The first colon splits name from value, so later ones, as in a URL, stay in the
            // value. A piece without a colon, such as the blank after the last semicolon, is
            // skipped.
            if (const auto colon = declaration.find(':'); colon != std::string_view::npos)
                rule.declarations.emplace_back(
                    asciiLowercase(cssTrimmed(declaration.substr(0, colon))),
                    std::string(cssTrimmed(declaration.substr(colon + 1))));
            if (semicolon == std::string_view::npos)
                break;
            declarations.remove_prefix(semicolon + 1);
        }
        rules.push_back(std::move(rule));
        if (close == std::string_view::npos)
            break;
        rest.remove_prefix(close + 1);
    }
    return rules;
}

} // namespace ondrala::linux_desktop
