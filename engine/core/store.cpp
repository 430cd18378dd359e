/*
 * Keeps integer and float preferences in memory and saves them to a checksummed JSON file. Open
 * resolves links, clears leftover temporary files, then reads and parses the file; the outcome
 * decides whether this run may write it. The setters mark the store dirty, Tick waits out a delay,
 * and Flush serializes everything and replaces the file in one step. Entries and top-level keys
 * that the code does not recognise are carried through a load and written back.
 */
#include "engine/core/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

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

// An empty variable counts as unset. With HOME=/home/u and no XDG_DATA_HOME the result is
// /home/u/.local/share/grinhouse/prefs.json; with neither, the path is relative to the working
// directory.
std::string DefaultStorePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
    else base = ".";
    return (base / "grinhouse" / "prefs.json").string();
}

// ---------------------------------------------------------------------------------------------
// Files

bool MakePrivateFolders(const std::string& folder, std::string* error) {
    // An empty folder name means there is nothing to make.
    if (folder.empty()) return true;
    fs::path sofar;
    // Makes the folders from the top down: for a/b/c it tries a, then a/b, then a/b/c.
    for (const auto& part : fs::path(folder)) {
        sofar /= part;
        const std::string p = sofar.string();
        if (p.empty() || part == "/" || part == "." || part == "..") continue;
        // Mode 0700 applies to folders made here; one that already exists keeps its mode and
        // counts as success.
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = "cannot make folder " + p + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// write may take fewer bytes than it was given, so the loop goes on from where it stopped. On
// failure errno is left for the caller to report.
static bool WriteAll(int fd, std::string_view data) {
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

// The data goes to a temporary file in the target's own folder, which is synced and then renamed
// over the target. A reader sees either the old file or the complete new one. The folder must be
// the same because rename does not work across file systems.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const fs::path target(path);
    const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    std::string why;
    if (!MakePrivateFolders(dir, &why)) return fail(why);
    // A name of its own for every write: two writers never share a temporary file, and a link
    // planted at the name cannot exist (the file is created exclusively). The writer's pid in the
    // name tells the next start whether a leftover one is still being written.
    std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
    // mkstemp writes the chosen letters into tmp itself, so from here on tmp is the real name.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail("cannot create a temporary file beside " + path + ": " + std::strerror(errno));
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fchmod(fd, 0600);
    bool ok = WriteAll(fd, data);
    // Saved at once, because the close and unlink below can overwrite errno.
    int err = ok ? 0 : errno;
    // The data must be on disk before the rename; otherwise a power loss could leave the new name
    // on an empty or partial file.
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    // close runs even after a failed write, so the descriptor is not leaked, but its error counts
    // only if nothing failed before it.
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    // Any failure up to here leaves the target untouched; only the temporary file has to go.
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail("cannot write " + path + ": " + std::strerror(err));
    }
    // The rename is durable only once the folder itself is synced.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a folder that cannot be opened does not
    // turn the write into a failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

namespace {

// The pid in a temporary file's name after its prefix ("PID-XXXXXX"), or 0 for a name without
// one (an older build's "XXXXXX").
pid_t WriterOf(std::string_view rest) {
    // "1234-Ab12Cd" gives 1234. At most nine digits are taken, so the largest result, 999999999,
    // fits a 32-bit pid_t.
    size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 9) return 0;
    pid_t pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means gone; EPERM
// means it runs under another user. A pid of 0 is ruled out first, since it stands for "unknown"
// here and kill would take it as the caller's own process group.
bool ProcessIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

// Deletes leftovers of WriteFileAtomically for this path and returns how many went. A file goes
// when it is older than maxAgeSeconds or when the process named in it has ended.
int RemoveStaleTemporaryFiles(const std::string& path, double maxAgeSeconds) {
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = target.filename().string() + ".tmp-";
    const uid_t me = ::geteuid();
    const time_t now = ::time(nullptr);
    int removed = 0;
    std::error_code ec;
    // The error_code overloads keep a missing folder from throwing: on a first start the loop
    // simply does not run.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For prefs.json the prefix is "prefs.json.tmp-"; a name that is just the prefix, with
        // nothing after it, is left alone.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st {};
        // Only our own regular files: never a link, a folder or another user's file.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
        const pid_t writer = WriterOf(std::string_view(name).substr(prefix.size()));
        // Age settles what the pid cannot: names without a pid, and pids that now belong to some
        // other process.
        const bool old = double(now - st.st_mtime) > maxAgeSeconds;
        if (!old && !ProcessIsGone(writer)) continue;  // a write in flight, or one we cannot tell yet
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

namespace {

// Follows symlinks at the path to the file they name (a settings file kept elsewhere and linked in
// stays where it is). Relative links are taken from the link's folder.
std::string FollowLinks(const std::string& path, std::string& why) {
    // Writing has to go to the resolved file, because a rename over a link would replace the link
    // itself. A link /a/p.json to ../b/p.json gives /a/../b/p.json. A target that does not exist
    // yet is returned too, so the first save can create it. An empty result means failure, with
    // the reason in why.
    fs::path p(path);
    // Fifteen links in a row still resolve, a sixteenth does not; a circle of links ends here as
    // well.
    for (int hops = 0; hops < 16; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.string();
        std::error_code ec;
        fs::path to = fs::read_symlink(p, ec);
        if (ec) return why = "cannot read the link " + p.string() + ": " + ec.message(), std::string();
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    why = "too many links";
    return std::string();
}

const char* KindOf(mode_t m) {
    if (S_ISDIR(m)) return "a folder";
    if (S_ISFIFO(m)) return "a FIFO";
    if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
    if (S_ISSOCK(m)) return "a socket";
    return "not a regular file";
}

// Missing is kept apart from Unreadable because Open treats the first as a new installation that
// may be written and the second as a file to leave alone.
enum class ReadResult { Missing, Read, Unreadable };

// Reads a regular file of at most maxBytes; anything else is unreadable, with the reason.
ReadResult ReadSettingsFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why) {
    // Looks before opening, so that a folder, FIFO or device is refused by name and an oversized
    // file is not read at all.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        why = std::strerror(errno);
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) return why = std::string("it is ") + KindOf(st.st_mode), ReadResult::Unreadable;
    if (size_t(st.st_size) > maxBytes)
        return why = "it is larger than " + std::to_string(maxBytes) + " bytes", ReadResult::Unreadable;
    // Non-blocking and without following links: what is opened is what was looked at.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        why = std::strerror(errno);
        return ReadResult::Unreadable;
    }
    // Checked again on the open descriptor, since the file may have been exchanged after lstat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return why = "it is not a regular file", ReadResult::Unreadable;
    }
    text.clear();
    char buf[16384];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::string("read error: ") + std::strerror(errno);
            ::close(fd);
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        text.append(buf, size_t(n));
        // The file can grow after its size was checked, so the limit is applied to what was
        // actually read; the text exceeds it by at most one buffer.
        if (text.size() > maxBytes) {
            ::close(fd);
            return why = "it is larger than " + std::to_string(maxBytes) + " bytes", ReadResult::Unreadable;
        }
    }
    ::close(fd);
    return ReadResult::Read;
}

// Searches nested arrays and objects too. dump writes a non-finite number as null, so one that got
// in would lose its value at the next save.
bool HasNonFiniteNumber(const Json& j) {
    if (j.is_number_float()) return !std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const auto& e : j)
            if (HasNonFiniteNumber(e)) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The format

// FNV-1a over the canonical text of the values: a torn or edited file does not pass.
static std::string Checksum(const std::string& text) {
    // Both constants are part of the file format: with another value here, files already saved
    // would fail their checksum. The result is 16 hexadecimal digits, padded with zeros.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// A file with a higher version is read as far as possible but not written.
constexpr int kFormatVersion = 1;

// A float 0.5 under "volume" becomes "volume": {"float": 0.5}, and an integer 3 becomes {"int":
// 3}.
std::string PersistentStore::Serialize() const {
    Json values = Json::object();
    // The unrecognised entries go in first, so a value set in this run wins if both maps hold the
    // key.
    for (auto& [k, v] : otherValues_) values[k] = v;
    for (auto& [k, v] : values_) {
        if (v.isFloat) values[k] = {{"float", v.f}};
        else values[k] = {{"int", v.i}};
    }
    // The checksum covers the compact form, with keys in sorted order. The indentation of the
    // saved file therefore does not matter: Parse dumps the values the same way before comparing.
    std::string canonical = values.dump();
    // Starts from the carried keys, so the four fields set below win over them.
    Json doc = otherTopLevel_;
    doc["format"] = "grinhouse-prefs";
    doc["version"] = kFormatVersion;
    doc["values"] = values;
    doc["checksum"] = Checksum(canonical);
    return doc.dump(2) + "\n";
}

// Collects into local maps and hands them over at the end, so a refused text leaves the stored
// values alone. newerVersion_ is the exception: it is set even when a later check fails, and Open
// relies on that to tell a newer file from a broken one.
bool PersistentStore::Parse(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    newerVersion_ = false;
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON document");
    if (!doc.contains("format") || doc["format"] != "grinhouse-prefs") return fail("not a settings file (format)");
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int64_t>() < 1)
        return fail("unknown version");
    newerVersion_ = doc["version"].get<int64_t>() > kFormatVersion;
    if (HasNonFiniteNumber(doc)) return fail("a number is out of range");
    if (!doc.contains("values") || !doc["values"].is_object()) return fail("no values");
    if (!doc.contains("checksum") || !doc["checksum"].is_string()) return fail("no checksum");
    const Json& values = doc["values"];
    // A newer version may sum its values otherwise; what can be read of it is still read.
    if (!newerVersion_ && Checksum(values.dump()) != doc["checksum"].get<std::string>())
        return fail("checksum does not match");
    std::map<std::string, Value, std::less<>> parsed;
    std::map<std::string, Json, std::less<>> other;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const Json& v = it.value();
        // Each value is an object with one member, whose name gives the type.
        if (!v.is_object() || v.size() != 1) return fail("value of \"" + it.key() + "\" is malformed");
        Value val;
        if (v.contains("int")) {
            const Json& i = v["int"];
            if (!i.is_number_integer()) return fail("value of \"" + it.key() + "\" is not a whole number");
            // Unsigned numbers are compared as unsigned: 18446744073709551615 read as int64_t
            // would be -1 and pass the range check. 3000000000 is refused, as it is above
            // INT32_MAX.
            if (i.is_number_unsigned() ? i.get<uint64_t>() > uint64_t(INT32_MAX)
                                       : i.get<int64_t>() < INT32_MIN || i.get<int64_t>() > INT32_MAX)
                return fail("value of \"" + it.key() + "\" is out of range");
            val.i = int32_t(i.get<int64_t>());
        } else if (v.contains("float")) {
            if (!v["float"].is_number()) return fail("value of \"" + it.key() + "\" is not a number");
            double d = v["float"].get<double>();
            // Written as a negated <= so that NaN fails as well. 1e39 is refused here, before a
            // conversion to float that could not hold it.
            if (!(std::fabs(d) <= double(FLT_MAX))) return fail("value of \"" + it.key() + "\" is out of range");
            val.isFloat = true;
            val.f = float(d);
        } else {
            other[it.key()] = v;  // a type of another version: kept as it is
            continue;
        }
        parsed[it.key()] = val;
    }
    values_ = std::move(parsed);
    otherValues_ = std::move(other);
    otherTopLevel_ = Json::object();
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "format" && it.key() != "version" && it.key() != "values" && it.key() != "checksum")
            otherTopLevel_[it.key()] = it.value();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening

void PersistentStore::Open(std::string path) {
    // Everything from an earlier Open is reset first; changes not yet flushed are dropped, not
    // saved.
    path_ = std::move(path);
    filePath_.clear();
    values_.clear();
    otherValues_.clear();
    otherTopLevel_ = Json::object();
    dirty_ = false;
    readOnly_ = false;
    readOnlyReported_ = false;
    newerVersion_ = false;
    setAside_.clear();
    if (path_.empty() || path_ == "-") return;  // memory only

    // Used where no values are loaded, so the getters give zeros and Flush will refuse to write.
    auto leaveAlone = [&](const std::string& why) {
        readOnly_ = true;
        LogWarning("settings file " + path_ + " cannot be used (" + why +
                   "); the game runs on default settings and leaves the file as it is");
    };
    std::string why;
    filePath_ = FollowLinks(path_, why);
    if (filePath_.empty()) return leaveAlone(why);
    // Looks beside the resolved file, because that is where Flush puts its temporary files.
    if (int n = RemoveStaleTemporaryFiles(filePath_); n > 0)
        Log("settings: removed " + std::to_string(n) + " temporary file(s) of an interrupted write beside " + filePath_);
    std::string text;
    switch (ReadSettingsFile(filePath_, kMaxFileBytes, text, why)) {
        // The store stays writable, and the first Flush creates the file and its folders.
        case ReadResult::Missing: return;  // a new installation
        case ReadResult::Unreadable: return leaveAlone(why);
        case ReadResult::Read: break;
    }
    if (Parse(text, &why)) {
        if (newerVersion_) {
            readOnly_ = true;
            LogWarning("settings file " + path_ + " comes from a newer version of the game; its values are used "
                       "and the file is left as it is (changes in this run are not saved)");
        }
        return;
    }
    values_.clear();
    otherValues_.clear();
    otherTopLevel_ = Json::object();
    // Such a file is not set aside as broken: the newer game may still be able to read it.
    if (newerVersion_) return leaveAlone("a newer version's file that this version cannot read: " + why);
    // Keep the broken file for a look later and start as on a new installation.
    std::string aside = filePath_ + ".broken";
    struct stat st {};
    // Finds the first free name: .broken, then .broken-1, then .broken-2. rename would silently
    // replace an earlier one.
    for (int n = 1; ::lstat(aside.c_str(), &st) == 0; ++n) aside = filePath_ + ".broken-" + std::to_string(n);
    bool moved = ::rename(filePath_.c_str(), aside.c_str()) == 0;
    std::string moveError = moved ? std::string() : std::strerror(errno);
    setAside_ = moved ? aside : std::string();
    if (!moved) readOnly_ = true;  // never write over a file that could not be kept
    LogWarning("settings file " + path_ + " is unreadable (" + why + "); " +
               (moved ? "set aside as " + aside + "; starting with fresh settings"
                      : "could not set it aside (" + moveError + "); the game runs on default settings"));
}

// A missing key and a key holding a float both give 0; HasInt tells a stored 0 from those.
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

// A key has one type at a time, so storing an integer over a float changes its type. A new key
// skips the comparison, so even a first 0 counts as a change and gets saved.
void PersistentStore::SetInt(std::string_view key, int32_t value) {
    auto it = values_.find(key);
    if (it == values_.end()) it = values_.emplace(std::string(key), Value{}).first;
    else if (!it->second.isFloat && it->second.i == value) return;  // the menu writes every frame
    otherValues_.erase(std::string(key));
    it->second = Value{false, value, 0};
    // -1 asks the next Tick to note the time. It is set only when the store was clean, so a stream
    // of changes cannot keep pushing the save back.
    if (!dirty_) changedAt_ = -1;
    dirty_ = true;
    // Counts changes; Flush copies it to flushedWrites_ after a successful save.
    ++writes_;
}

void PersistentStore::SetFloat(std::string_view key, float value) {
    // NaN never equals itself, so it would pass the unchanged check below on every call and keep
    // marking the store dirty.
    if (std::isnan(value)) {
        LogWarning("setting \"" + std::string(key) + "\" refused: not a number");
        return;
    }
    // JSON has no infinity, so an infinite value becomes the largest finite float of its sign.
    value = std::clamp(value, -FLT_MAX, FLT_MAX);
    auto it = values_.find(key);
    if (it == values_.end()) it = values_.emplace(std::string(key), Value{}).first;
    else if (it->second.isFloat && it->second.f == value) return;
    otherValues_.erase(std::string(key));
    it->second = Value{true, 0, value};
    if (!dirty_) changedAt_ = -1;
    dirty_ = true;
    ++writes_;
}

// Returns true when there was nothing to write, and also while held_ is set; in that case the
// changes stay dirty for a later call.
bool PersistentStore::Flush() {
    if (!dirty_ || held_) return true;
    if (path_.empty() || path_ == "-") {
        dirty_ = false;
        return true;
    }
    if (readOnly_) {
        // Cleared although nothing was saved, so Tick does not come back for the same changes.
        // They stay in memory for this run, and the warning appears once per Open.
        dirty_ = false;
        if (!readOnlyReported_) LogWarning("settings are not saved: " + path_ + " is left as it is");
        readOnlyReported_ = true;
        return false;
    }
    std::string why;
    // Goes to the resolved file so that a link at path_ survives. After a failure dirty_ stays set
    // and a later Flush tries again.
    if (!WriteFileAtomically(filePath_.empty() ? path_ : filePath_, Serialize(), &why)) {
        LogWarning("cannot save settings: " + why);
        return false;
    }
    dirty_ = false;
    flushedWrites_ = writes_;
#ifdef __EMSCRIPTEN__
    // The page's files live in memory; the page shell copies them to IndexedDB (one sync at a time).
    EM_ASM({ if (Module.ghSyncStore) Module.ghSyncStore(); });
#endif
    return true;
}

// Saves once delaySeconds have passed since the first unsaved change was noticed. With a delay of
// 2 and a change seen at 10.0, the save comes at the first Tick from 12.0 on, even if more changes
// arrive at 11.0.
void PersistentStore::Tick(double now, double delaySeconds) {
    if (!dirty_) return;
    // The setters know no time, so the first Tick after a change starts the clock. now must not be
    // negative, as a negative changedAt_ means "not noted yet".
    if (changedAt_ < 0) changedAt_ = now;
    if (now - changedAt_ >= delaySeconds) Flush();
}

}  // namespace gh
