// http_fetch.cpp - the browser's HTTP backend: one fetch per request, answered on the main thread.
#include "engine/net/http_fetch.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/net/http_common.h"

namespace gh {

namespace {

using http_detail::IsFetchableUrl;

}  // namespace

struct HttpBackend::Job {
    HttpRequestId id = 0;
    std::string url;
    HttpCallback callback;
    size_t maxBody = 0;
    double startedMs = 0;
    double timeoutMs = 0;
    emscripten_fetch_t* fetch = nullptr;  // open until the answer is taken or the job is dropped
    bool cancelled = false;
    bool done = false;
    bool bodyTooLarge = false;
    HttpResponse response;
};

namespace {

// Fetch callbacks carry the request id, not a pointer: a job dropped meanwhile is simply not found.
std::unordered_map<HttpRequestId, HttpBackend::Job*>& LiveJobs() {
    static std::unordered_map<HttpRequestId, HttpBackend::Job*> jobs;
    return jobs;
}

HttpBackend::Job* JobOf(emscripten_fetch_t* f) {
    auto it = LiveJobs().find(HttpRequestId(reinterpret_cast<uintptr_t>(f->userData)));
    return it == LiveJobs().end() ? nullptr : it->second;
}

void TakeBody(HttpBackend::Job& job, emscripten_fetch_t* f) {
    if (f->numBytes > job.maxBody) {
        job.bodyTooLarge = true;
        return;
    }
    if (f->data && f->numBytes) job.response.body.assign(f->data, size_t(f->numBytes));
}

void OnSuccess(emscripten_fetch_t* f) {
    HttpBackend::Job* job = JobOf(f);
    if (!job) return;
    job->response.status = f->status;
    TakeBody(*job, f);
    job->done = true;
}

// Called for an HTTP error status (with its body) as well as for no answer at all (status 0).
void OnError(emscripten_fetch_t* f) {
    HttpBackend::Job* job = JobOf(f);
    if (!job) return;
    if (f->status > 0 && f->status < 1000) {
        job->response.status = f->status;
        TakeBody(*job, f);
    } else {
        job->response.networkError = true;
        bool late = emscripten_get_now() - job->startedMs >= job->timeoutMs - 1;
        job->response.error = late ? "request timed out" : "no connection could be made";
    }
    job->done = true;
}

void OnProgress(emscripten_fetch_t* f) {
    HttpBackend::Job* job = JobOf(f);
    if (job && (f->totalBytes > job->maxBody || f->dataOffset + f->numBytes > job->maxBody)) {
        job->bodyTooLarge = true;  // the next frame aborts the transfer
        job->done = true;
    }
}

void CloseFetch(HttpBackend::Job& job) {
    LiveJobs().erase(job.id);  // first: closing a running fetch calls its error handler at once
    if (job.fetch) emscripten_fetch_close(job.fetch);
    job.fetch = nullptr;
}

}  // namespace

HttpBackend::HttpBackend(const NetOptions& options) : options_(options) {}

HttpBackend::~HttpBackend() { Shutdown(); }

HttpRequestId HttpBackend::Start(std::string url, HttpCallback callback) {
    if (shutDown_) {
        LogWarning("http: request after shutdown refused: " + url);
        return 0;
    }
    auto job = std::make_unique<Job>();
    job->id = ++lastId_;
    job->url = std::move(url);
    job->callback = std::move(callback);
    job->maxBody = options_.maxBodyBytes;
    job->startedMs = emscripten_get_now();
    // The browser has no separate connect phase to time: the whole request gets the total time-out.
    job->timeoutMs = std::max(1.0, options_.totalTimeoutSeconds * 1000.0);
    EmitEvent("http", {{"op", "get"}, {"id", job->id}, {"url", job->url}});
    if (!IsFetchableUrl(job->url)) {
        job->response.networkError = true;
        job->response.error = "only http and https addresses are fetched: \"" + job->url + "\"";
        job->done = true;
    } else {
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "GET");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = unsigned(job->timeoutMs);
        attr.onsuccess = &OnSuccess;
        attr.onerror = &OnError;
        attr.onprogress = &OnProgress;
        attr.userData = reinterpret_cast<void*>(uintptr_t(job->id));
        LiveJobs()[job->id] = job.get();
        job->fetch = emscripten_fetch(&attr, job->url.c_str());
        if (!job->fetch) {
            LiveJobs().erase(job->id);
            job->response.networkError = true;
            job->response.error = "the browser refused the request";
            job->done = true;
        }
    }
    HttpRequestId id = job->id;
    jobs_.push_back(std::move(job));
    return id;
}

bool HttpBackend::Cancel(HttpRequestId id) {
    for (auto& job : jobs_)
        if (job->id == id && !job->cancelled) {
            job->cancelled = true;
            CloseFetch(*job);
            EmitEvent("http", {{"op", "cancel"}, {"id", id}});
            return true;
        }
    return false;
}

int HttpBackend::Pending() const {
    return int(std::count_if(jobs_.begin(), jobs_.end(), [](auto& j) { return !j->cancelled; }));
}

void HttpBackend::Poll() {
    if (jobs_.empty()) return;
    // Finished jobs leave the list before any callback runs: callbacks may start new requests.
    finished_.clear();
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        Job& job = **it;
        if (!job.done && !job.cancelled) {
            ++it;
            continue;
        }
        CloseFetch(job);
        if (job.bodyTooLarge) {
            job.response = HttpResponse{};
            job.response.networkError = true;
            job.response.error = "body larger than " + std::to_string(job.maxBody) + " bytes";
        }
        finished_.push_back(std::move(*it));
        it = jobs_.erase(it);
    }
    for (auto& job : finished_) {
        if (job->cancelled) continue;
        const HttpResponse& r = job->response;
        http_detail::ReportAnswer(job->id, job->url, r);
        if (job->callback) job->callback(r);
    }
    finished_.clear();
}

void HttpBackend::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    for (auto& job : jobs_) CloseFetch(*job);
    jobs_.clear();
}

}  // namespace gh
