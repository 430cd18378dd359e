// http_common.h - engine-internal: what both HTTP backends (libcurl, the browser's fetch) share.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/events.h"
#include "engine/net/http.h"

namespace gh::http_detail {

// Only plain web addresses are fetched, whatever a setting says.
inline bool IsFetchableUrl(const std::string& url) {
    auto startsWith = [&](const char* scheme) {
        size_t n = std::strlen(scheme);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// Bodies may be anything; the event stream wants short printable text.
inline std::string Preview(const std::string& body, size_t max = 200) {
    std::string out;
    out.reserve(std::min(body.size(), max));
    for (size_t i = 0; i < body.size() && i < max; ++i) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        out.push_back(c >= 0x20 && c < 0x7f ? char(c) : c == '\n' ? '\n' : '?');
    }
    return out;
}

// The answer's line in the event stream ("http", op "answer"), written just before its callback.
inline void ReportAnswer(uint64_t id, const std::string& url, const HttpResponse& r) {
    nlohmann::json fields = {{"op", "answer"}, {"id", id}, {"url", url}, {"networkError", r.networkError},
                             {"status", r.status}, {"bytes", r.body.size()}};
    if (r.networkError) fields["error"] = r.error;
    else fields["body"] = Preview(r.body);
    EmitEvent("http", std::move(fields));
}

}  // namespace gh::http_detail
