#pragma once
// How stored preference values read, whatever the store holds.
#include "platform/Preferences.h"

#include <optional>
#include <string>

namespace ondrala {

// A switch: a Boolean as it is, a number equal to 0 or 1 as false or true;
// anything else, and nothing at all, reads as true.
bool readSwitch(const std::optional<PreferenceValue>& value);

// A text: a text unchanged, a number as its shortest decimal text form;
// nullopt for anything else.
std::optional<std::string> readText(const std::optional<PreferenceValue>& value);

} // namespace ondrala
