// http_curl.cpp - the desktop HTTP backend: libcurl's easy API, one worker thread per request.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __EMSCRIPTEN__
#include "engine/net/http_fetch.h"  // the browser's backend replaces the curl one below
#else
#include <curl/curl.h>
#endif

#include "engine/core/engine.h"
#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/net/http.h"
#include "engine/net/http_common.h"

namespace gh {

namespace {

// Runs each GET on its own libcurl thread and brings the result back to the main thread, where
// events and callbacks are issued. A request goes from HttpGet through the current NetSubsystem to
// Start, which launches a worker running Run; a later Poll, called from BeginFrame, joins that
// worker and calls the callback. The job is the only state a worker shares with the main thread:
// its done flag publishes the response, its abort flag asks the transfer to stop. HttpRequest sits
// on top and turns the callback into something a routine can poll. In a browser build the backend
// class here is compiled out and the rest stays the same.
NetSubsystem* g_current = nullptr;

#ifndef __EMSCRIPTEN__
using http_detail::IsFetchableUrl;
#endif

}  // namespace

#ifndef __EMSCRIPTEN__
// ---------------------------------------------------------------------------------------------
class HttpBackend {
public:
    explicit HttpBackend(const NetOptions& options) : options_(options) {
        // Not thread-safe in older libcurl: done once, here on the main thread.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }
    ~HttpBackend() { Shutdown(); }

    // Main thread only, as the job list and the id counter have no lock. An address with the wrong
    // scheme still gets an id and is answered with a network error by the next Poll; only a
    // backend already shut down returns 0.
    HttpRequestId Start(std::string url, HttpCallback callback) {
        auto job = std::make_unique<Job>();
        // Incremented before use, so the first id is 1 and 0 stays free to mean "refused".
        job->id = ++lastId_;
        job->url = std::move(url);
        job->callback = std::move(callback);
        job->startFrame = frame_;
        job->maxBody = options_.maxBodyBytes;
        job->connectMs = long(options_.connectTimeoutSeconds * 1000.0);
        job->totalMs = long(options_.totalTimeoutSeconds * 1000.0);
        job->detailedErrors = !options_.deterministic;
        if (shutDown_) {
            LogWarning("http: request after shutdown refused: " + job->url);
            return 0;
        }
        EmitEvent("http", {{"op", "get"}, {"id", job->id}, {"url", job->url}});
        if (!IsFetchableUrl(job->url)) {
            job->response.networkError = true;
            job->response.error = "only http and https addresses are fetched: \"" + job->url + "\"";
            // No thread exists for this job, so Poll finds it done and has nothing to join.
            job->done = true;
        } else {
            // The raw pointer stays good when the unique_ptr moves into jobs_ or the vector grows,
            // because the Job itself stays put on the heap. It is freed only after its worker has
            // been joined.
            Job* raw = job.get();
            job->worker = std::thread([raw] { Run(*raw); });
        }
        HttpRequestId id = job->id;
        jobs_.push_back(std::move(job));
        return id;
    }

    // Only marks the job: it stays in jobs_ until Poll or Shutdown joins its worker. A second
    // cancel of the same id, or one for a job Poll has already taken out, returns false.
    bool Cancel(HttpRequestId id) {
        for (auto& job : jobs_)
            if (job->id == id && !job->cancelled) {
                job->cancelled = true;
                job->abort = true;
                EmitEvent("http", {{"op", "cancel"}, {"id", id}});
                return true;
            }
        return false;
    }

    int Pending() const {
        return int(std::count_if(jobs_.begin(), jobs_.end(), [](auto& j) { return !j->cancelled; }));
    }

    void Poll() {
        ++frame_;
        if (jobs_.empty()) return;
        // Finished jobs leave the list before any callback runs: callbacks may start new requests.
        finished_.clear();
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            Job& job = **it;
            // The acquire load pairs with the release store in Run, so a job seen as done has its
            // whole response visible. In deterministic mode a job started at frame_ 5 is due at
            // the next Poll, where frame_ is 6, finished or not. One started by a callback during
            // that Poll gets startFrame 6 and waits for 7.
            bool due = job.done.load(std::memory_order_acquire) ||
                       (options_.deterministic && job.startFrame < frame_);
            if (!due) {
                ++it;
                continue;
            }
            // In deterministic mode this is where the frame blocks until the answer or a time-out
            // arrives. The join must come before the job is destroyed, since destroying a joinable
            // std::thread ends the program.
            if (job.worker.joinable()) job.worker.join();
            finished_.push_back(std::move(*it));
            it = jobs_.erase(it);
        }
        // Jobs are appended as they start and taken out in list order, so callbacks within one
        // Poll run in start order.
        for (auto& job : finished_) {
            if (job->cancelled) continue;
            const HttpResponse& r = job->response;
            http_detail::ReportAnswer(job->id, job->url, r);
            if (job->callback) job->callback(r);
        }
        finished_.clear();
    }

    // Reached from NetSubsystem::Shutdown and from both destructors; the flag makes repeats do
    // nothing. Requests still in the list are dropped without an event or a callback.
    void Shutdown() {
        if (shutDown_) return;
        shutDown_ = true;
        // All workers are told to stop before the first join, so their waits overlap instead of
        // adding up.
        for (auto& job : jobs_) job->abort = true;
        for (auto& job : jobs_)
            if (job->worker.joinable()) job->worker.join();
        jobs_.clear();
    }

private:
    // The main thread fills in the request fields before the worker starts, and they are not
    // written again while it runs.
    struct Job {
        HttpRequestId id = 0;
        std::string url;
        HttpCallback callback;
        int64_t startFrame = 0;
        size_t maxBody = 0;
        long connectMs = 0;
        long totalMs = 0;
        bool detailedErrors = false;
        bool cancelled = false;  // main thread only
        bool bodyTooLarge = false;  // worker only
        std::atomic<bool> abort{false};
        std::atomic<bool> done{false};
        std::thread worker;
        HttpResponse response;  // written by the worker before done, read after
    };

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        Job& job = *static_cast<Job*>(user);
        size_t n = size * count;
        // The running total is checked before appending, so the body never exceeds the cap. With a
        // cap of 65536 and 60000 bytes held, a block of 5536 still fits and one of 5537 stops the
        // transfer.
        if (job.response.body.size() + n > job.maxBody) {
            job.bodyTooLarge = true;
            return 0;  // stops the transfer with a write error
        }
        job.response.body.append(data, n);
        return n;
    }

    // Called about once a second even while nothing arrives, so quitting is never held up long.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A non-zero return makes libcurl give up with CURLE_ABORTED_BY_CALLBACK. Relaxed order is
        // enough because the flag carries no other data with it.
        return static_cast<Job*>(user)->abort.load(std::memory_order_relaxed) ? 1 : 0;
    }

    // The worker's whole life. It touches only its own job and leaves events and callbacks to
    // Poll; every path ends by setting done.
    static void Run(Job& job) {
        HttpResponse& r = job.response;
        CURL* curl = curl_easy_init();
        if (!curl) {
            r.networkError = true;
            r.error = "could not create an HTTP handle";
            job.done.store(true, std::memory_order_release);
            return;
        }
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
        // The redirect list matters as much as the first one: IsFetchableUrl saw only the original
        // address, not where a server may send the request next.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
        // At least 1 ms, because libcurl reads 0 as its own default here and as no limit at all
        // for the total time below.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, job.connectMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, job.totalMs));
        // Refuses early when the server announces a size over the cap. OnBody covers answers whose
        // length is not known in advance.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(job.maxBody));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &job);
        // Progress calls are off by default in libcurl; without this OnProgress would not run and
        // abort would go unnoticed.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Grinhouse/0.1");

        CURLcode code = curl_easy_perform(curl);
        // An HTTP error status also lands here, since libcurl is not asked to fail on one: a 404
        // gives status 404 with its body and networkError false.
        if (code == CURLE_OK) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        } else {
            r.networkError = true;
            // Drops whatever part had arrived, so a failed request never shows half a body.
            r.body.clear();
            // The flag is needed besides the code: a stop from OnBody comes back as a plain write
            // error.
            if (job.bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED)
                r.error = "body larger than " + std::to_string(job.maxBody) + " bytes";
            else if (code == CURLE_ABORTED_BY_CALLBACK)
                r.error = "request aborted";
            else
                r.error = curl_easy_strerror(code);
            // libcurl's own text carries timings; deterministic runs keep only the stable part.
            if (job.detailedErrors && errorText[0] && !job.bodyTooLarge) r.error += std::string(": ") + errorText;
        }
        curl_easy_cleanup(curl);
        job.done.store(true, std::memory_order_release);
    }

    NetOptions options_;
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<std::unique_ptr<Job>> finished_;
    HttpRequestId lastId_ = 0;
    // Counts calls to Poll and is compared with each job's startFrame.
    int64_t frame_ = 0;
    bool shutDown_ = false;
};
#endif  // !__EMSCRIPTEN__

// ---------------------------------------------------------------------------------------------
// A limit outside its range would overflow (1e30 s becomes a 1 ms time-out) or remove the cap.
static double Clamped(const char* key, double value, double lo, double hi, double fallback) {
    // The finite test comes first because clamp cannot bring NaN into range. A time-out of 1e30
    // becomes the upper limit, while infinity or NaN becomes the fallback.
    double v = std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
    if (v != value) LogWarning(std::string("setting ") + key + " " + std::to_string(value) + " is outside " +
                               std::to_string(lo) + " to " + std::to_string(hi) + "; using " + std::to_string(v));
    return v;
}

NetOptions SaneNetOptions(NetOptions o) {
    o.maxBodyBytes = size_t(Clamped("http.maxBodyBytes", double(o.maxBodyBytes), 1, double(kMaxHttpBodyBytes),
                                    double(NetOptions{}.maxBodyBytes)));
    o.connectTimeoutSeconds = Clamped("http.connectTimeoutSeconds", o.connectTimeoutSeconds, 0.1, 300,
                                      NetOptions{}.connectTimeoutSeconds);
    o.totalTimeoutSeconds = Clamped("http.totalTimeoutSeconds", o.totalTimeoutSeconds, 0.1, 3600,
                                    NetOptions{}.totalTimeoutSeconds);
    return o;
}

NetOptions NetOptionsFromSettings() {
    NetOptions o;
    const Settings& s = AppSettings();
    o.maxBodyBytes = size_t(Clamped("http.maxBodyBytes", s.GetNumber("http.maxBodyBytes", double(o.maxBodyBytes)), 1,
                                    double(kMaxHttpBodyBytes), double(o.maxBodyBytes)));
    o.connectTimeoutSeconds = Clamped("http.connectTimeoutSeconds",
                                      s.GetNumber("http.connectTimeoutSeconds", o.connectTimeoutSeconds), 0.1, 300,
                                      o.connectTimeoutSeconds);
    o.totalTimeoutSeconds = Clamped("http.totalTimeoutSeconds",
                                    s.GetNumber("http.totalTimeoutSeconds", o.totalTimeoutSeconds), 0.1, 3600,
                                    o.totalTimeoutSeconds);
    Engine* engine = Engine::Current();
    o.deterministic = engine ? engine->Options().headless : true;
    return o;
}

// options_ is declared before backend_, so the backend is built from the clamped values. Options
// that came from the settings are already in range and pass through without a second log line.
NetSubsystem::NetSubsystem(NetOptions options)
    : options_(SaneNetOptions(options)), backend_(std::make_unique<HttpBackend>(options_)) {
    g_current = this;
}

NetSubsystem::~NetSubsystem() {
    backend_->Shutdown();
    // Clears the pointer only if it is still ours, so a subsystem created later stays current.
    if (g_current == this) g_current = nullptr;
}

void NetSubsystem::BeginFrame() { backend_->Poll(); }
void NetSubsystem::Shutdown() { backend_->Shutdown(); }
HttpRequestId NetSubsystem::Get(std::string url, HttpCallback callback) {
    return backend_->Start(std::move(url), std::move(callback));
}
bool NetSubsystem::Cancel(HttpRequestId id) { return backend_->Cancel(id); }
int NetSubsystem::Pending() const { return backend_->Pending(); }
NetSubsystem* NetSubsystem::Current() { return g_current; }

HttpRequestId HttpGet(std::string url, HttpCallback callback) {
    NetSubsystem* net = NetSubsystem::Current();
    if (!net) {
        LogWarning("http: no net subsystem is running; GET " + url + " refused");
        return 0;
    }
    return net->Get(std::move(url), std::move(callback));
}

bool CancelHttp(HttpRequestId id) {
    NetSubsystem* net = NetSubsystem::Current();
    return net && net->Cancel(id);
}

// ---------------------------------------------------------------------------------------------
struct HttpRequest::State {
    HttpRequestId id = 0;
    bool done = false;
    HttpResponse response;
};

HttpRequest HttpRequest::Get(std::string url) {
    HttpRequest request;
    request.state_ = std::make_shared<State>();
    std::weak_ptr<State> weak = request.state_;
    // The weak pointer keeps the callback from extending the request's life: if the HttpRequest is
    // gone when the answer comes, the lock fails and the answer is dropped. The callback runs from
    // a later Poll, never inside HttpGet, so id is set first.
    request.state_->id = HttpGet(std::move(url), [weak](const HttpResponse& r) {
        if (auto state = weak.lock()) {
            state->response = r;
            state->done = true;
        }
    });
    // Nothing will call back for id 0, so the request is completed here; otherwise a routine
    // waiting on Done() would wait forever.
    if (request.state_->id == 0) {
        request.state_->done = true;
        request.state_->response.networkError = true;
        request.state_->response.error = "HTTP is not running";
    }
    return request;
}

HttpRequest::~HttpRequest() {
    // A moved-from request has no state and cancels nothing, so the transfer stays with its new
    // owner.
    if (state_ && !state_->done) CancelHttp(state_->id);
}

HttpRequest::HttpRequest(HttpRequest&& other) noexcept : state_(std::move(other.state_)) {}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    if (this != &other) {
        // The request being replaced is cancelled first, as nobody could read its answer
        // afterwards.
        if (state_ && !state_->done) CancelHttp(state_->id);
        state_ = std::move(other.state_);
    }
    return *this;
}

// False for an empty request, whether default-made or moved from.
bool HttpRequest::Done() const { return state_ && state_->done; }

const HttpResponse& HttpRequest::Response() const {
    // Static, so the returned reference stays valid after the call when there is no state to refer
    // to.
    static const HttpResponse none{true, 0, {}, "no request"};
    return state_ ? state_->response : none;
}

}  // namespace gh
