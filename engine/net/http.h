// http.h - one HTTP GET at a time per call, answered on the main thread.
//
// Offers: HttpGet(url, callback) and CancelHttp(id); NetSubsystem, which hands finished requests
//         to their callbacks in its BeginFrame and joins the workers on shutdown.
// Depends on: engine/core (engine.h, events.h, settings.h, log.h). Backend: libcurl on a worker
//         thread per request (http_curl.cpp); a browser build swaps in its own fetch backend.
//
// Only http and https addresses are fetched. A network-level failure (no connection, time-out,
// broken transfer, body over the cap) is told apart from an answer with an HTTP error status,
// whose body is delivered as usual. In deterministic runs the frame after a request started waits
// for its answer, so the same inputs give the same event stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace gh {

struct HttpResponse {
    bool networkError = false;  // no answer: connection refused, time-out, broken, body too large
    long status = 0;            // HTTP status when there was an answer
    std::string body;           // the body as text (empty on a network error)
    std::string error;          // short error text on a network error ("" otherwise)
};

using HttpCallback = std::function<void(const HttpResponse&)>;
using HttpRequestId = uint64_t;

struct NetOptions {
    // Blocks at the next frame for answers (headless runs); otherwise delivers when they come.
    bool deterministic = true;
    size_t maxBodyBytes = 64 * 1024;  // beyond this the request counts as a network failure
    double connectTimeoutSeconds = 10;
    double totalTimeoutSeconds = 20;
};

// Reads http.maxBodyBytes, http.connectTimeoutSeconds and http.totalTimeoutSeconds from the application
// settings, clamped (with a log line) to body 1 byte to kMaxHttpBodyBytes, connect 0.1 to 300 s and
// total 0.1 to 3600 s; deterministic follows the running engine's headless flag (true with no engine).
constexpr size_t kMaxHttpBodyBytes = size_t(16) << 20;
NetOptions NetOptionsFromSettings();
// The same ranges, for options made in code.
NetOptions SaneNetOptions(NetOptions options);

class HttpBackend;

// The module's per-frame part: add it to the engine (or call BeginFrame yourself in tests).
class NetSubsystem : public Subsystem {
public:
    explicit NetSubsystem(NetOptions options = NetOptionsFromSettings());
    ~NetSubsystem() override;
    NetSubsystem(const NetSubsystem&) = delete;
    NetSubsystem& operator=(const NetSubsystem&) = delete;

    const char* Name() const override { return "net"; }
    void BeginFrame() override;
    void Shutdown() override;

    const NetOptions& Options() const { return options_; }
    HttpRequestId Get(std::string url, HttpCallback callback);
    // The callback will not be called; the transfer is aborted. False if it already ended.
    bool Cancel(HttpRequestId id);
    // Requests started and not yet handed to their callbacks.
    int Pending() const;

    // The subsystem HttpGet uses: the last one created that is still alive.
    static NetSubsystem* Current();

private:
    NetOptions options_;
    std::unique_ptr<HttpBackend> backend_;
};

// Starts a GET; the callback runs later on the main thread, from NetSubsystem::BeginFrame.
// With no NetSubsystem the request is refused: a warning, no callback, and 0 is returned.
HttpRequestId HttpGet(std::string url, HttpCallback callback);
bool CancelHttp(HttpRequestId id);

// A request owned by its caller, for a timed routine that waits on it:
//   HttpRequest request = HttpRequest::Get(url);
//   while (!request.Done()) co_await NextFrame();
// Destroying it before the answer cancels the transfer, so a routine that ends early leaves
// nothing behind. With no NetSubsystem it is done at once with a network error.
class HttpRequest {
public:
    HttpRequest() = default;
    static HttpRequest Get(std::string url);
    ~HttpRequest();
    HttpRequest(HttpRequest&& other) noexcept;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    bool Done() const;
    // Valid once Done().
    const HttpResponse& Response() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace gh
