// settings.h - application settings: content/settings.json, overridden by --set KEY=VALUE.
// They hold what the game must not hard-code: service ids and keys, addresses, layer names.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace gh {

class Settings {
public:
    bool LoadFile(const std::string& fileSystemPath, std::string* error);
    // The same from text in memory; name stands for the file in messages.
    bool LoadText(std::string_view text, const std::string& name, std::string* error);
    // "a.b" names a nested key. The value's type follows the value already there, if any; a
    // number must be finite. A group of settings is never replaced
    // by a single value. Kept overrides are applied again after every LoadFile (the command line).
    bool Override(std::string_view key, std::string_view value, std::string* error, bool keepAcrossLoads = false);
    std::string GetString(std::string_view key, std::string_view fallback = "") const;
    double GetNumber(std::string_view key, double fallback = 0) const;
    bool GetBool(std::string_view key, bool fallback = false) const;
    const nlohmann::json* Find(std::string_view key) const;
    const nlohmann::json& All() const { return root_; }

private:
    bool Apply(std::string_view key, std::string_view value, std::string* error);
    nlohmann::json root_ = nlohmann::json::object();
    std::vector<std::pair<std::string, std::string>> kept_;
};

Settings& AppSettings();

}  // namespace gh
