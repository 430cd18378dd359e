// The remote ads switch against a real HTTP server on 127.0.0.1.

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "engine/net/http.h"
#include "tests/support/local_http_server.h"
#include "tests/ads/ads_test_support.h"

namespace gh {
namespace {

using SwitchServer = test::LocalHttpServer;
int ClosedPort() { return test::LocalHttpServer::ClosedPort(); }

class RemoteSwitchTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // Short time-outs so the silent server fails quickly; a client of its own reads them.
        Set("http.totalTimeoutSeconds", "1");
        Set("http.connectTimeoutSeconds", "1");
        net_ = std::make_unique<NetSubsystem>();
        engine().AddSubsystem(net_.get());
    }
    void TearDown() override {
        engine().RemoveSubsystem(net_.get());
        net_->Shutdown();
        net_.reset();
        GameFixture::TearDown();
    }
    std::unique_ptr<NetSubsystem> net_;
};

struct SwitchCase {
    const char* name;
    const char* path;   // on the test server; null: a closed port
    bool flagAfter;     // the flag starts true to show whether the answer writes it
    bool breakLogged;
    bool networkError;
};

TEST_F(RemoteSwitchTest, AnswersSetTheFlagExactlyAsThePageSays) {
    SwitchServer server({{"/off", {"200 OK", "off"}},
                         {"/OFF", {"200 OK", "OFF"}},
                         {"/space", {"200 OK", " off"}},
                         {"/newline", {"200 OK", "off\n"}},
                         {"/on", {"200 OK", "on"}},
                         {"/empty", {"200 OK", ""}},
                         {"/lowerdoctype", {"200 OK", "<!doctype html><p>parked</p>"}},
                         {"/servererror", {"500 Internal Server Error", "off"}}});
    const SwitchCase cases[] = {
        {"off", "/off", true, false, false},
        {"capitals", "/OFF", false, false, false},
        {"leading space", "/space", false, false, false},
        {"trailing line break", "/newline", false, false, false},
        {"another word", "/on", false, false, false},
        {"empty body", "/empty", true, true, false},
        {"404 HTML page", "/missing", true, true, false},
        {"lower-case doctype", "/lowerdoctype", true, true, false},
        {"error status with a body", "/servererror", true, false, false},
        {"connection refused", nullptr, false, false, true},
        {"server never answers", "/hang", false, false, true},
        {"10 MB body", "/big", false, false, true},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string url =
            c.path ? server.Url(c.path) : "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/switch";
        Set("remoteSwitchUrl", url);
        AdvertiseScript::remoteAdsOff = true;
        const int requestsBefore = server.Requests();
        MakeAdManager();
        for (int i = 0; i < 300 && net_->Pending() > 0; ++i) engine().RunFrame(1.0f / 60);
        engine().RunFor(0.1f);
        EXPECT_EQ(AdvertiseScript::remoteAdsOff, c.flagAfter);
        EXPECT_EQ(Logged("Break"), c.breakLogged);
        if (c.path) EXPECT_EQ(server.Requests() - requestsBefore, 1) << "one GET";
        if (c.networkError) {
            // The error text is logged on its own line, in place of a body.
            bool errorLine = false;
            for (const auto& l : lines) errorLine |= !l.text.empty() && l.text.find("Loading Ad") == std::string::npos &&
                                                     l.text.find("Banner") == std::string::npos &&
                                                     l.text.find("Zelta") == std::string::npos;
            EXPECT_TRUE(errorLine);
        }
    }
}

TEST_F(RemoteSwitchTest, BodyIsLoggedAndTheDuplicateManagersAnswerIsNeverHandled) {
    SwitchServer server({{"/on", {"200 OK", "on"}}, {"/off", {"200 OK", "off"}}});
    Set("remoteSwitchUrl", server.Url("/on"));
    MakeAdManager("Ads");
    for (int i = 0; i < 300 && net_->Pending() > 0; ++i) engine().RunFrame(1.0f / 60);
    EXPECT_TRUE(Logged("on"));
    EXPECT_FALSE(AdvertiseScript::remoteAdsOff);

    // A second manager sends its request and goes; its "off" must not be heard.
    Set("remoteSwitchUrl", server.Url("/off"));
    const int before = server.Requests();
    MakeAdManager("Ads again");
    engine().RunFor(1.0f);
    EXPECT_FALSE(AdvertiseScript::remoteAdsOff);
    EXPECT_FALSE(Logged("off"));
    // Its request was cancelled with it (the server may or may not have seen the connection).
    EXPECT_LE(server.Requests() - before, 1);
    EXPECT_EQ(net_->Pending(), 0) << "its request was released";
}

}  // namespace
}  // namespace gh
