// store.h - the persistent store: ints and floats by key, kept across runs.
//
// Writes go to memory and are cheap. The store flushes itself to one file when dirty: at scene
// loads, at quit, when the window loses focus and a few seconds after a change, by atomic replace
// (temporary file, fsync, rename, fsync of the folder). A broken file is set aside and reported,
// and the game starts as on a new installation.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace gh {

class PersistentStore {
public:
    // Opens (or starts) the store file. Never fails: a broken file is renamed aside.
    void Open(std::string path);
    const std::string& Path() const { return path_; }

    // A missing key (or one of the other type) reads 0.
    int32_t GetInt(std::string_view key) const;
    float GetFloat(std::string_view key) const;
    void SetInt(std::string_view key, int32_t value);
    void SetFloat(std::string_view key, float value);
    bool HasInt(std::string_view key) const;    // tools and tests only; the game never asks
    bool HasFloat(std::string_view key) const;

    bool Dirty() const { return dirty_; }
    // Writes the file now if anything changed; false (and a log line) if the disk refused.
    bool Flush();
    // Flushes when a change is older than the delay; called once per frame with unscaled time.
    void Tick(double now, double delaySeconds = 3.0);

    // The file format, for tools, tests and the fuzzer. Parse is strict: false on anything odd.
    std::string Serialize() const;
    bool Parse(std::string_view text, std::string* error = nullptr);
    // The name the last broken file was set aside under ("" if none).
    const std::string& SetAsidePath() const { return setAside_; }

private:
    struct Value {
        bool isFloat = false;
        int32_t i = 0;
        float f = 0;
    };
    std::map<std::string, Value, std::less<>> values_;
    std::string path_;
    std::string setAside_;
    bool dirty_ = false;
    double changedAt_ = -1;
    uint64_t writes_ = 0;
    uint64_t flushedWrites_ = 0;
};

PersistentStore& Store();
// The default store file: $XDG_DATA_HOME/grinhouse/prefs.json (or ~/.local/share/...).
std::string DefaultStorePath();

}  // namespace gh
