#include "engine/core/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace gh {

namespace fs = std::filesystem;
using Json = nlohmann::json;

PersistentStore& Store() {
    static PersistentStore s;
    return s;
}

std::string DefaultStorePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
    else base = ".";
    return (base / "grinhouse" / "prefs.json").string();
}

// FNV-1a over the canonical text of the values: a torn or edited file does not pass.
static std::string Checksum(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string PersistentStore::Serialize() const {
    Json values = Json::object();
    for (auto& [k, v] : values_) {
        if (v.isFloat) values[k] = {{"float", v.f}};
        else values[k] = {{"int", v.i}};
    }
    std::string canonical = values.dump();
    Json doc = {{"format", "grinhouse-prefs"}, {"version", 1}, {"values", values}, {"checksum", Checksum(canonical)}};
    return doc.dump(2) + "\n";
}

bool PersistentStore::Parse(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON document");
    if (!doc.contains("format") || doc["format"] != "grinhouse-prefs") return fail("not a settings file (format)");
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int>() != 1)
        return fail("unknown version");
    if (!doc.contains("values") || !doc["values"].is_object()) return fail("no values");
    if (!doc.contains("checksum") || !doc["checksum"].is_string()) return fail("no checksum");
    const Json& values = doc["values"];
    if (Checksum(values.dump()) != doc["checksum"].get<std::string>()) return fail("checksum does not match");
    std::map<std::string, Value, std::less<>> parsed;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const Json& v = it.value();
        if (!v.is_object() || v.size() != 1) return fail("value of \"" + it.key() + "\" is malformed");
        Value val;
        if (v.contains("int") && v["int"].is_number_integer()) {
            int64_t i = v["int"].get<int64_t>();
            if (i < INT32_MIN || i > INT32_MAX) return fail("value of \"" + it.key() + "\" is out of range");
            val.i = int32_t(i);
        } else if (v.contains("float") && v["float"].is_number()) {
            double d = v["float"].get<double>();
            if (!std::isfinite(d)) return fail("value of \"" + it.key() + "\" is not finite");
            val.isFloat = true;
            val.f = float(d);
        } else {
            return fail("value of \"" + it.key() + "\" has no int or float");
        }
        parsed[it.key()] = val;
    }
    values_ = std::move(parsed);
    return true;
}

void PersistentStore::Open(std::string path) {
    path_ = std::move(path);
    values_.clear();
    dirty_ = false;
    setAside_.clear();
    if (path_.empty() || path_ == "-") return;  // memory only
    std::error_code ec;
    if (!fs::exists(path_, ec)) return;  // a new installation
    std::string err;
    auto text = ReadTextFile(path_, &err);
    std::string why;
    if (text && Parse(*text, &why)) return;
    if (!text) why = err;
    // Keep the broken file for a look later and start as on a new installation.
    std::string aside = path_ + ".broken";
    for (int n = 1; fs::exists(aside, ec); ++n) aside = path_ + ".broken-" + std::to_string(n);
    fs::rename(path_, aside, ec);
    setAside_ = ec ? std::string() : aside;
    values_.clear();
    LogWarning("settings file " + path_ + " is unreadable (" + why + "); " +
               (ec ? "could not set it aside: " + ec.message() : "set aside as " + aside) +
               "; starting with fresh settings");
}

int32_t PersistentStore::GetInt(std::string_view key) const {
    auto it = values_.find(key);
    return it != values_.end() && !it->second.isFloat ? it->second.i : 0;
}

float PersistentStore::GetFloat(std::string_view key) const {
    auto it = values_.find(key);
    return it != values_.end() && it->second.isFloat ? it->second.f : 0.0f;
}

bool PersistentStore::HasInt(std::string_view key) const {
    auto it = values_.find(key);
    return it != values_.end() && !it->second.isFloat;
}
bool PersistentStore::HasFloat(std::string_view key) const {
    auto it = values_.find(key);
    return it != values_.end() && it->second.isFloat;
}

void PersistentStore::SetInt(std::string_view key, int32_t value) {
    auto it = values_.find(key);
    if (it == values_.end()) it = values_.emplace(std::string(key), Value{}).first;
    else if (!it->second.isFloat && it->second.i == value) return;  // the menu writes every frame
    it->second = Value{false, value, 0};
    if (!dirty_) changedAt_ = -1;
    dirty_ = true;
    ++writes_;
}

void PersistentStore::SetFloat(std::string_view key, float value) {
    auto it = values_.find(key);
    if (it == values_.end()) it = values_.emplace(std::string(key), Value{}).first;
    else if (it->second.isFloat && it->second.f == value) return;
    it->second = Value{true, 0, value};
    if (!dirty_) changedAt_ = -1;
    dirty_ = true;
    ++writes_;
}

static bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool PersistentStore::Flush() {
    if (!dirty_) return true;
    if (path_.empty() || path_ == "-") {
        dirty_ = false;
        return true;
    }
    std::error_code ec;
    fs::path target(path_);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    std::string tmp = path_ + ".tmp";
    std::string data = Serialize();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        LogWarning("cannot write settings file " + tmp + ": " + std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path_.c_str()) != 0) {
        LogWarning("cannot replace settings file " + path_ + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename is durable only once the folder itself is synced.
    std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    dirty_ = false;
    flushedWrites_ = writes_;
#ifdef __EMSCRIPTEN__
    // The page's files live in memory; the page shell copies them to IndexedDB (one sync at a time).
    EM_ASM({ if (Module.ghSyncStore) Module.ghSyncStore(); });
#endif
    return true;
}

void PersistentStore::Tick(double now, double delaySeconds) {
    if (!dirty_) return;
    if (changedAt_ < 0) changedAt_ = now;
    if (now - changedAt_ >= delaySeconds) Flush();
}

}  // namespace gh
