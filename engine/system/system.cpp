#include "engine/system/system.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <thread>

#include "engine/core/events.h"
#include "engine/core/log.h"

extern char** environ;

namespace gh {

namespace {
bool gEnabled = false;
}

void SetUrlOpeningEnabled(bool enabled) { gEnabled = enabled; }

bool IsOpenableUrl(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() < p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    if (!starts("https://") && !starts("http://")) return false;
    if (url.size() > 2048) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;  // no spaces, newlines or control characters
    return true;
}

bool OpenUrl(std::string_view url) {
    bool ok = IsOpenableUrl(url);
    EmitEvent("url", {{"url", std::string(url)}, {"opened", ok && gEnabled}});
    if (!ok) {
        LogWarning("refused to open \"" + std::string(url) + "\": only plain http(s) addresses are opened");
        return false;
    }
    if (!gEnabled) return true;
#ifdef __EMSCRIPTEN__
    // A new tab, so the game stays where it was; the tap that led here lets the page open one.
    EM_ASM({
        var url = UTF8ToString($0);
        window.open(url, '_blank', 'noopener');
        if (Module.ghReport) Module.ghReport(JSON.stringify({ kind: 'page', what: 'open-url', url: url }));
    }, std::string(url).c_str());
    return true;
#else
    // The address is one argument of the opener: nothing in it is ever parsed by a shell.
    std::string arg(url);
    char* argv[] = {const_cast<char*>("xdg-open"), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        LogWarning("cannot start a browser for " + arg);
        return false;
    }
    // Reaped when it ends, however long that takes (an opener may wait for the browser): a
    // small waiter of its own, so no opener is left a zombie until the game quits.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
#endif
}

}  // namespace gh
