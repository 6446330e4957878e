/*
 * Keeps preferences as members of one JSON object on disk, or in a map in memory when there is no
 * file. A read loads the file and converts one member; a write loads it again, replaces one member
 * and writes the whole object back, so members this program does not know survive. Nothing from
 * the file is cached between calls.
 */
#include "app/JsonPreferenceStore.h"
#include "session/AtomicFile.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace ondrala {

namespace {

using Json = nlohmann::ordered_json;

PreferenceValue fromJson(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    // The parser stores a non-negative whole number as unsigned, so a plain 1 in the file arrives
    // here and becomes a signed integer. From 9223372036854775808 up it no longer fits and becomes
    // a double, which may round it.
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(u);
        return static_cast<double>(u);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return value.get<std::string>();
    // Null, arrays and objects have no matching preference type; the marker says that something is
    // stored without saying what.
    default:
        return OtherPreferenceValue{};
    }
}

Json toJson(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, OtherPreferenceValue>)
                return nullptr;
            else
                return v;
        },
        value);
}

// Missing and Damaged both come with an empty object, so a reader can treat them alike. The
// difference matters to setObject, which must not write over a damaged file.
enum class FileState { Missing, Sound, Damaged };

// The file's object, and whether it was there and sound.
std::pair<Json, FileState> load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return {Json::object(), FileState::Missing};
    const auto text = readWholeFile(file);
    if (!text)
        return {Json::object(), FileState::Damaged};
    Json root = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    // Valid JSON that is not an object, such as [1], also counts as damaged, since it has no
    // members to look up or set.
    if (root.is_discarded() || !root.is_object())
        return {Json::object(), FileState::Damaged};
    return {std::move(root), FileState::Sound};
}

} // namespace

JsonPreferenceStore::JsonPreferenceStore(std::optional<std::filesystem::path> file)
    : file_(std::move(file)) {}

std::optional<PreferenceValue> JsonPreferenceStore::objectForKey(const std::string& key) const {
    if (!file_) {
        const auto it = unsaved_.find(key);
        return it == unsaved_.end() ? std::nullopt : std::optional(it->second);
    }
    const auto [root, state] = load(*file_);
    const auto it = root.find(key);
    if (it == root.end())
        return std::nullopt;
    return fromJson(*it);
}

void JsonPreferenceStore::setObject(const std::string& key, const PreferenceValue& value) {
    if (!file_) {
        unsaved_[key] = value;
        return;
    }
    auto [root, state] = load(*file_);
    if (state == FileState::Damaged) {
        std::error_code ec;
        std::filesystem::path aside = *file_;
        aside += ".damaged";
        std::filesystem::rename(*file_, aside, ec);
        if (ec) {
            std::cerr << "ondrala: preferences not saved: " << file_->string()
                      << " cannot be read and cannot be moved aside (" << ec.message() << ")\n";
            // Giving up here leaves the damaged file as it was; going on would replace it with an
            // object holding only this key.
            return;
        }
        std::cerr << "ondrala: " << file_->string() << " was damaged; kept as " << aside.string()
                  << "\n";
    }
    root[key] = toJson(value);
    std::error_code ec;
    // The error is not looked at here: without the directory the write below cannot succeed, and
    // that failure is reported.
    std::filesystem::create_directories(file_->parent_path(), ec);
    std::string text;
    try {
        // The replace handler puts a substitution character for bytes that are not UTF-8, where
        // the default handler would throw and the preference would not be saved.
        text = root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    } catch (const nlohmann::json::exception&) {
        return;
    }
    if (Status written = writeFileAtomically(*file_, text); !written)
        std::cerr << "ondrala: preferences not saved: " << written.description() << "\n";
}

} // namespace ondrala
