// http_fetch.h - the browser's HTTP backend (private to engine/net): the page's fetch through
// Emscripten's fetch API. The browser has no worker threads for us and cannot block a frame, so
// answers are handed over at the first frame after they arrive, whatever NetOptions.deterministic
// says. The body cap and the time-out keep their desktop meaning.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/http.h"

struct emscripten_fetch_t;

namespace gh {

class HttpBackend {
public:
    explicit HttpBackend(const NetOptions& options);
    ~HttpBackend();

    HttpRequestId Start(std::string url, HttpCallback callback);
    bool Cancel(HttpRequestId id);
    int Pending() const;
    void Poll();
    void Shutdown();

    struct Job;

private:
    NetOptions options_;
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<std::unique_ptr<Job>> finished_;
    HttpRequestId lastId_ = 0;
    bool shutDown_ = false;
};

}  // namespace gh
