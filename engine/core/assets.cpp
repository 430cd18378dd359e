#include "engine/core/assets.h"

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
struct CacheKey {
    std::type_index type;
    std::string path;
    bool operator<(const CacheKey& o) const { return type != o.type ? type < o.type : path < o.path; }
};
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
void AddContentOverlay(std::string folder) { gOverlays.insert(gOverlays.begin(), std::move(folder)); }
void ClearContentOverlays() { gOverlays.clear(); }
const std::string& ContentRoot() { return gRoot; }

std::optional<std::string> ResolveContentPath(std::string_view contentPath, std::string* error) {
    fs::path rel(contentPath);
    if (contentPath.empty() || rel.is_absolute()) {
        if (error) *error = "content path \"" + std::string(contentPath) + "\" must be relative to the content folder";
        return std::nullopt;
    }
    for (auto& part : rel)
        if (part == "..") {
            if (error) *error = "content path \"" + std::string(contentPath) + "\" leaves the content folder";
            return std::nullopt;
        }
    std::error_code ec;
    for (const auto& overlay : gOverlays)
        if (auto p = fs::path(overlay) / rel; fs::exists(p, ec)) return p.string();
    return (fs::path(gRoot) / rel).string();
}

std::optional<std::string> ReadTextFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot open file";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> ReadContentText(std::string_view contentPath, std::string* error) {
    auto full = ResolveContentPath(contentPath, error);
    if (!full) return std::nullopt;
    return ReadTextFile(*full, error);
}

std::optional<std::vector<unsigned char>> ReadContentBytes(std::string_view contentPath, std::string* error) {
    auto text = ReadContentText(contentPath, error);
    if (!text) return std::nullopt;
    return std::vector<unsigned char>(text->begin(), text->end());
}

void RegisterAssetLoader(std::type_index type, AssetLoaderFn loader) { Loaders()[type] = std::move(loader); }

std::shared_ptr<void> LoadAssetUntyped(std::type_index type, std::string_view contentPath, std::string* error) {
    CacheKey key{type, std::string(contentPath)};
    if (auto it = Cache().find(key); it != Cache().end())
        if (auto p = it->second.lock()) return p;
    auto loader = Loaders().find(type);
    if (loader == Loaders().end()) {
        if (error) *error = "no loader for the asset type of \"" + std::string(contentPath) + "\"";
        return nullptr;
    }
    std::string err;
    std::shared_ptr<void> asset = loader->second(contentPath, err);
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
        if (it->second.expired()) it = Cache().erase(it);
        else ++it;
    }
}

}  // namespace gh
