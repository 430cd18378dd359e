// remote_switch_routine.cpp - the remote ads switch: one GET of the switch page at the ad
// manager's creation; a body of exactly "off" stops interstitials for the rest of the run.
#include <memory>

#include "engine/core/log.h"
#include "engine/net/http.h"
#include "game/ads/advertise_script.h"

namespace gh {

namespace {
// The request of one routine. Cancelled when the routine ends early (a duplicate ad manager
// goes away, or the scene ends), so its answer is never handled; released on every path.
struct SwitchRequest {
    HttpRequestId id = 0;
    bool finished = false;
    HttpResponse response;
};
struct SwitchRequestGuard {
    std::shared_ptr<SwitchRequest> request;
    ~SwitchRequestGuard() {
        if (request && request->id && !request->finished) CancelHttp(request->id);
    }
};
constexpr std::string_view kSwitchOff = "off";
}  // namespace

Routine AdvertiseScript::RemoteSwitchRoutine() {
    SwitchRequestGuard guard{std::make_shared<SwitchRequest>()};
    std::weak_ptr<SwitchRequest> slot = guard.request;
    guard.request->id = HttpGet(remoteSwitchUrl(), [slot](const HttpResponse& response) {
        if (auto r = slot.lock()) {
            r->response = response;
            r->finished = true;
        }
    });
    if (guard.request->id == 0) {
        // No HTTP client in this run: the same as being offline.
        Log("Remote switch: no HTTP client to fetch " + remoteSwitchUrl());
        remoteAdsOff = false;
        co_return;
    }
    while (!guard.request->finished) co_await NextFrame();

    const HttpResponse& response = guard.request->response;
    if (response.networkError) {
        Log(response.error);
        remoteAdsOff = false;
        co_return;
    }
    const std::string& body = response.body;
    // The log gets a short preview: a body may be megabytes of anything.
    constexpr size_t kLogged = 200;
    Log(body.size() <= kLogged ? body : body.substr(0, kLogged) + "... (" + std::to_string(body.size()) + " bytes)");
    // An empty body or an HTML page (a host's error or placeholder page) says nothing.
    if (body.empty() || body.find("!DOCTYPE") != std::string::npos || body.find("!doctype") != std::string::npos) {
        Log("Break");
        co_return;
    }
    remoteAdsOff = body == kSwitchOff;
}

}  // namespace gh
