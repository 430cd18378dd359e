/*
 * Resolves content paths to files, reads them, and shares loaded assets between users. A path is
 * looked up in the overlays first and then in the content root. LoadAssetUntyped serves a live
 * asset from the cache or calls the loader registered for its type, so loaders must be registered
 * before the first load. The cache holds weak references only: assets live as long as their users
 * keep them. All of this state is global to the process and has no locking.
 */
#include "engine/core/assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "engine/core/log.h"

namespace gh {

namespace fs = std::filesystem;

namespace {
std::string gRoot = "content";
std::vector<std::string> gOverlays;
// The type is part of the key, so one file loaded as two asset types gets two entries.
struct CacheKey {
    std::type_index type;
    std::string path;
    bool operator<(const CacheKey& o) const { return type != o.type ? type < o.type : path < o.path; }
};
// Created on first use, so registration also works from another file's static initialisers.
std::map<std::type_index, AssetLoaderFn>& Loaders() {
    static std::map<std::type_index, AssetLoaderFn> l;
    return l;
}
std::map<CacheKey, std::weak_ptr<void>>& Cache() {
    static std::map<CacheKey, std::weak_ptr<void>> c;
    return c;
}
std::unordered_map<const void*, std::string>& Paths() {
    static std::unordered_map<const void*, std::string> p;
    return p;
}
}  // namespace

void SetContentRoot(std::string root) { gRoot = std::move(root); }
// Goes to the front, so the overlay added last is searched first.
void AddContentOverlay(std::string folder) { gOverlays.insert(gOverlays.begin(), std::move(folder)); }
void ClearContentOverlays() { gOverlays.clear(); }
const std::string& ContentRoot() { return gRoot; }

std::optional<std::string> ResolveContentPath(std::string_view contentPath, std::string* error) {
    fs::path rel(contentPath);
    if (contentPath.empty() || rel.is_absolute()) {
        if (error) *error = "content path \"" + std::string(contentPath) + "\" must be relative to the content folder";
        return std::nullopt;
    }
    // Compares whole path components: "a..b" is accepted, while "a/../b" is refused even though it
    // would stay inside.
    for (auto& part : rel)
        if (part == "..") {
            if (error) *error = "content path \"" + std::string(contentPath) + "\" leaves the content folder";
            return std::nullopt;
        }
    std::error_code ec;
    for (const auto& overlay : gOverlays)
        if (auto p = fs::path(overlay) / rel; fs::exists(p, ec)) return p.string();
    // The root path is returned without checking that it exists, so a missing file shows up only
    // when it is opened.
    return (fs::path(gRoot) / rel).string();
}

std::optional<std::string> ReadTextFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = path + ": " + why;
        return std::nullopt;
    };
    // Non-blocking, so a FIFO or a device at the path cannot hang the game; only regular files
    // of a sane size are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot open file (") + std::strerror(errno) + ")");
    // Examines the open descriptor rather than the path, so the check applies to the very file
    // that is read below.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file");
    }
    if (uint64_t(st.st_size) > kMaxTextFileBytes) {
        ::close(fd);
        return fail("is larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MB");
    }
    std::string text;
    text.reserve(size_t(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before any data arrived; it is simply tried again.
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            int e = errno;
            ::close(fd);
            return fail(std::string("cannot read (") + std::strerror(e) + ")");
        }
        if (n == 0) break;
        text.append(buf, size_t(n));
        // Checked again while reading, since the file can grow after its size was taken.
        if (text.size() > kMaxTextFileBytes) {
            ::close(fd);
            return fail("is larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MB");
        }
    }
    ::close(fd);
    return text;
}

std::optional<std::string> ReadContentText(std::string_view contentPath, std::string* error) {
    auto full = ResolveContentPath(contentPath, error);
    if (!full) return std::nullopt;
    return ReadTextFile(*full, error);
}

// Goes through the text reader, which alters no bytes, so binary files work and share its size
// limit.
std::optional<std::vector<unsigned char>> ReadContentBytes(std::string_view contentPath, std::string* error) {
    auto text = ReadContentText(contentPath, error);
    if (!text) return std::nullopt;
    return std::vector<unsigned char>(text->begin(), text->end());
}

void RegisterAssetLoader(std::type_index type, AssetLoaderFn loader) { Loaders()[type] = std::move(loader); }

std::shared_ptr<void> LoadAssetUntyped(std::type_index type, std::string_view contentPath, std::string* error) {
    CacheKey key{type, std::string(contentPath)};
    // An entry whose asset has been released fails to lock and falls through to a fresh load,
    // which overwrites it.
    if (auto it = Cache().find(key); it != Cache().end())
        if (auto p = it->second.lock()) return p;
    auto loader = Loaders().find(type);
    if (loader == Loaders().end()) {
        if (error) *error = "no loader for the asset type of \"" + std::string(contentPath) + "\"";
        return nullptr;
    }
    std::string err;
    std::shared_ptr<void> asset = loader->second(contentPath, err);
    // Failures are not cached, so the next request tries the loader again.
    if (!asset) {
        if (error) *error = err.empty() ? "cannot load \"" + std::string(contentPath) + "\"" : err;
        return nullptr;
    }
    Cache()[key] = asset;
    Paths()[asset.get()] = std::string(contentPath);
    return asset;
}

std::string AssetPathOf(const void* asset) {
    auto it = Paths().find(asset);
    return it == Paths().end() ? std::string() : it->second;
}

void TrimAssetCache() {
    for (auto it = Cache().begin(); it != Cache().end();) {
        // erase returns the following entry, which keeps the loop valid while it removes.
        if (it->second.expired()) it = Cache().erase(it);
        else ++it;
    }
}

}  // namespace gh
