// assets.h - the asset layer: content is read by path relative to the content folder, never by
// absolute paths, so the browser build can pack it. Loaders are registered per asset type.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace gh {

void SetContentRoot(std::string root);
const std::string& ContentRoot();
// A folder searched before the content root (content built by the level tools lives there).
void AddContentOverlay(std::string folder);
void ClearContentOverlays();
// Full file-system path of a content path; content paths cannot leave the content folder.
std::optional<std::string> ResolveContentPath(std::string_view contentPath, std::string* error = nullptr);
std::optional<std::string> ReadContentText(std::string_view contentPath, std::string* error = nullptr);
std::optional<std::vector<unsigned char>> ReadContentBytes(std::string_view contentPath, std::string* error = nullptr);
// Any file, for --scene-file and tools. Only a regular file of at most kMaxTextFileBytes is read;
// a folder, FIFO or device at the path is refused with a message.
constexpr uint64_t kMaxTextFileBytes = uint64_t(64) << 20;
std::optional<std::string> ReadTextFile(const std::string& path, std::string* error = nullptr);

using AssetLoaderFn = std::function<std::shared_ptr<void>(std::string_view contentPath, std::string& error)>;
void RegisterAssetLoader(std::type_index type, AssetLoaderFn loader);
std::shared_ptr<void> LoadAssetUntyped(std::type_index type, std::string_view contentPath, std::string* error);
// The content path an asset was loaded from ("" if not loaded through here).
std::string AssetPathOf(const void* asset);
// Drops cached assets nobody holds any more.
void TrimAssetCache();

template <class A>
std::shared_ptr<A> LoadAsset(std::string_view contentPath, std::string* error = nullptr) {
    return std::static_pointer_cast<A>(LoadAssetUntyped(typeid(A), contentPath, error));
}
template <class A>
void RegisterAssetLoader(std::function<std::shared_ptr<A>(std::string_view, std::string&)> load) {
    RegisterAssetLoader(typeid(A), [load](std::string_view p, std::string& e) -> std::shared_ptr<void> { return load(p, e); });
}

}  // namespace gh
