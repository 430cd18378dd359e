// store.h - the persistent store: ints and floats by key, kept across runs.
//
// Writes go to memory and are cheap. The store flushes itself to one file when dirty: at scene
// loads, at quit, when the window loses focus and a few seconds after a change, by atomic replace
// (a temporary file of its own for each write, fsync, rename, fsync of the folder); folder 0700,
// file 0600. Only a regular file of sane size is read. A file that was read and does not parse is
// set aside and reported, and the game starts as on a new installation; a file that cannot be read
// (no permission, an I/O error, not a regular file, too large, a newer format) is reported and left
// alone: the game runs on what it could read and never writes over it. Keys and value types this
// version does not know are kept and written back as they were.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gh {

class PersistentStore {
public:
    // Opens (or starts) the store file. Never fails: see above for what a bad file does.
    void Open(std::string path);
    const std::string& Path() const { return path_; }

    // A missing key (or one of the other type) reads 0.
    int32_t GetInt(std::string_view key) const;
    float GetFloat(std::string_view key) const;
    void SetInt(std::string_view key, int32_t value);
    // A float the file cannot hold is kept in range: infinities become the largest float, NaN is
    // refused (the old value stays) with a log line.
    void SetFloat(std::string_view key, float value);
    bool HasInt(std::string_view key) const;    // tools and tests only; the game never asks
    bool HasFloat(std::string_view key) const;

    bool Dirty() const { return dirty_; }
    // While held, nothing is written to the file (a kept run plays back on its own settings);
    // changes wait in memory.
    void HoldWrites(bool held) { held_ = held; }
    bool WritesHeld() const { return held_; }
    // Writes the file now if anything changed; false (and a log line) if the disk refused or the
    // file is left alone (see ReadOnly).
    bool Flush();
    // Flushes when a change is older than the delay; called once per frame with unscaled time.
    void Tick(double now, double delaySeconds = 3.0);

    // The file format, for tools, tests and the fuzzer. Parse is strict: false on anything odd.
    std::string Serialize() const;
    bool Parse(std::string_view text, std::string* error = nullptr);
    // The name the last broken file was set aside under ("" if none).
    const std::string& SetAsidePath() const { return setAside_; }
    // True when the file at the path could not be read and is left alone: nothing is written.
    bool ReadOnly() const { return readOnly_; }

    // Largest settings file read; anything bigger is not a settings file.
    static constexpr size_t kMaxFileBytes = 1 << 20;

private:
    struct Value {
        bool isFloat = false;
        int32_t i = 0;
        float f = 0;
    };
    std::map<std::string, Value, std::less<>> values_;
    // Values of types this version does not know, and top-level keys it does not know: kept as read.
    std::map<std::string, nlohmann::json, std::less<>> otherValues_;
    nlohmann::json otherTopLevel_ = nlohmann::json::object();
    std::string path_;
    std::string filePath_;  // where the file really is (the target of a symlink at path_)
    std::string setAside_;
    bool dirty_ = false;
    bool held_ = false;
    bool readOnly_ = false;
    bool readOnlyReported_ = false;
    bool newerVersion_ = false;
    double changedAt_ = -1;
    uint64_t writes_ = 0;
    uint64_t flushedWrites_ = 0;
};

PersistentStore& Store();
// The default store file: $XDG_DATA_HOME/grinhouse/prefs.json (or ~/.local/share/...).
std::string DefaultStorePath();

// Writes a whole file by atomic replace: a fresh temporary file beside it (created exclusively,
// never through a link, mode 0600), fsync, rename, fsync of the folder. Missing folders are made
// 0700. False with a reason. The store and the navigation cache write this way.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error);
// Removes the temporary files an interrupted WriteFileAtomically of this path left beside it: its
// own name's ".tmp-" ones whose writer process is gone or that are older than maxAgeSeconds (a
// write takes milliseconds). Another writer's file in flight is left alone. Returns how many went.
int RemoveStaleTemporaryFiles(const std::string& path, double maxAgeSeconds = 300);
// Makes the missing folders of a path with mode 0700 (existing ones are left as they are).
bool MakePrivateFolders(const std::string& folder, std::string* error);

}  // namespace gh
