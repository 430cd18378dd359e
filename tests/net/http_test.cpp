// The HTTP client against a small server of our own on 127.0.0.1.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/events.h"
#include "engine/core/settings.h"
#include "engine/net/http.h"
#include "tests/support/local_http_server.h"

namespace gh {
namespace {

// "/off", a 404 page at "/missing", "other" anywhere else, and the awkward peers of the server.
class TestServer : public test::LocalHttpServer {
public:
    // An exact path match gives the mapped reply and the second argument answers the rest. The 404
    // body is real HTML so a test can see that an error page is handed on with its text.
    TestServer()
        : LocalHttpServer({{"/off", {"200 OK", "off"}},
                           {"/missing", {"404 Not Found", "<!DOCTYPE html>\n<html><body>Not here</body></html>\n"}}},
                          {"200 OK", "other"}) {}
};

int ClosedPort() { return test::LocalHttpServer::ClosedPort(); }

// In this mode a single BeginFrame is enough to get the answer to a request made before it, so
// most tests need no wait loop. The time-outs bound how long a stuck peer can hold up a test.
NetOptions Deterministic() {
    NetOptions o;
    o.deterministic = true;
    o.connectTimeoutSeconds = 2;
    o.totalTimeoutSeconds = 5;
    return o;
}

// Filled in by the callback that Record makes. The count sits beside the flag because a flag alone
// could not show a second delivery.
struct Delivery {
    bool called = false;
    int calls = 0;
    HttpResponse response;
    std::thread::id thread;
};

// The callback keeps a reference to d, so d has to live until the request is answered, cancelled
// or dropped with its subsystem.
HttpCallback Record(Delivery& d) {
    return [&d](const HttpResponse& r) {
        d.called = true;
        ++d.calls;
        // Copied, so that the test can look at the answer after the callback has returned.
        d.response = r;
        d.thread = std::this_thread::get_id();
    };
}

// Frames of a live (non-deterministic) run until the answer comes; returns the frames it took.
int RunUntilDelivered(NetSubsystem& net, const Delivery& d) {
    int frames = 0;
    // The cap turns a lost answer into a failed check instead of an endless loop: 100000 frames of
    // at least 1 ms are 100 s or more, far beyond the 0.3 s time-out used with it.
    while (!d.called && frames < 100000) {
        net.BeginFrame();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
}

TEST(Http, AnswersArriveOnTheNextFrameInDeterministicRuns) {
    TestServer server;
    struct Case {
        const char* what;
        std::string url;
        bool networkError;
        long status;
        std::string bodyHas;
        std::string errorHas;
    };
    // A failed request is expected to give status 0, an empty body and a telling error text. The
    // size cap is tried both with an announced length and with a stream, where the excess shows up
    // only while reading.
    const std::vector<Case> cases = {
        {"off page", server.Url("/off"), false, 200, "off", ""},
        {"404 html page", server.Url("/missing"), false, 404, "<!DOCTYPE html>", ""},
        {"10 MB with length", server.Url("/big"), true, 0, "", "larger than 65536"},
        {"10 MB streamed", server.Url("/stream"), true, 0, "", "larger than 65536"},
        {"refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/off", true, 0, "", "connect"},
        {"not http", "file:///etc/passwd", true, 0, "", "only http and https"},
        {"ftp", "ftp://127.0.0.1/x", true, 0, "", "only http and https"},
    };
    // One subsystem serves all the cases in turn, so a failed request must leave it fit for the
    // next one.
    NetSubsystem net(Deterministic());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Delivery d;
        // HttpGet takes no subsystem argument and works through the current one, so net must be
        // alive here. Even a URL with a refused scheme gets a non-zero id; its failure comes
        // through the callback like the others.
        ASSERT_NE(HttpGet(c.url, Record(d)), 0u);
        EXPECT_FALSE(d.called) << "callbacks never run inside HttpGet";
        net.BeginFrame();
        ASSERT_TRUE(d.called);
        EXPECT_EQ(d.thread, std::this_thread::get_id());
        EXPECT_EQ(d.response.networkError, c.networkError) << d.response.error;
        EXPECT_EQ(d.response.status, c.status);
        // A 404 is an answer, not a network error: its body is filled and its error text is empty.
        if (!c.networkError) {
            EXPECT_NE(d.response.body.find(c.bodyHas), std::string::npos) << d.response.body;
            EXPECT_TRUE(d.response.error.empty());
        } else {
            EXPECT_TRUE(d.response.body.empty());
            EXPECT_NE(d.response.error.find(c.errorHas), std::string::npos) << d.response.error;
        }
        // A second frame shows that the answer is not handed out twice and that nothing stays
        // pending.
        net.BeginFrame();
        EXPECT_EQ(d.calls, 1);
        EXPECT_EQ(net.Pending(), 0);
    }
}

TEST(Http, BodyIsDeliveredExactly) {
    TestServer server;
    NetSubsystem net(Deterministic());
    Delivery d;
    HttpGet(server.Url("/off"), Record(d));
    net.BeginFrame();
    // Compared whole, since the substring search in the table above would accept extra bytes
    // around the text.
    EXPECT_EQ(d.response.body, "off");
}

TEST(Http, SilentServerEndsAsTimeOutWhileFramesGoOn) {
    TestServer server;
    NetOptions o = Deterministic();
    // In a live run BeginFrame returns while the request is still under way. With 0.3 s to the
    // time-out and at least 1 ms a frame, many frames can pass, and more than one proves that the
    // loop was not held.
    o.deterministic = false;
    o.totalTimeoutSeconds = 0.3;
    NetSubsystem net(o);
    Delivery d;
    HttpGet(server.Url("/hang"), Record(d));
    int frames = RunUntilDelivered(net, d);
    ASSERT_TRUE(d.called);
    EXPECT_GT(frames, 1) << "the frame loop must not wait for a live request";
    EXPECT_TRUE(d.response.networkError);
    EXPECT_NE(d.response.error.find("Timeout"), std::string::npos) << d.response.error;
}

TEST(Http, QuittingDuringARequestDropsItWithoutCallback) {
    TestServer server;
    // Declared outside the block so that it outlives the subsystem: a callback made during
    // shutdown or destruction would still write to a living object and be caught below.
    Delivery d;
    {
        NetOptions o = Deterministic();
        o.deterministic = false;
        o.totalTimeoutSeconds = 600;  // only the abort can end it
        NetSubsystem net(o);
        HttpGet(server.Url("/hang"), Record(d));
        while (server.Requests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The server has counted the request by now, so Shutdown cuts off a transfer in progress
        // and not one that has yet to start.
        net.BeginFrame();
        net.Shutdown();
        net.BeginFrame();
        EXPECT_EQ(HttpGet(server.Url("/off"), Record(d)), 0u) << "no requests after shutdown";
    }
    EXPECT_FALSE(d.called);
    EXPECT_EQ(NetSubsystem::Current(), nullptr);
    EXPECT_EQ(HttpGet(server.Url("/off"), nullptr), 0u) << "no subsystem, no request";
}

TEST(Http, CancelledRequestNeverCallsBack) {
    TestServer server;
    NetOptions o = Deterministic();
    // A deterministic frame waits for its answers, so if the cancelled request were still waited
    // for, this long time-out would stall the test instead of letting it pass by luck.
    o.totalTimeoutSeconds = 600;
    NetSubsystem net(o);
    Delivery hung, other;
    HttpRequestId id = HttpGet(server.Url("/hang"), Record(hung));
    HttpGet(server.Url("/off"), Record(other));
    EXPECT_EQ(net.Pending(), 2);
    EXPECT_TRUE(CancelHttp(id));
    // The id is no longer known after the first cancel, so a repeat reports false and does no harm
    // to the other request.
    EXPECT_FALSE(CancelHttp(id));
    net.BeginFrame();
    EXPECT_FALSE(hung.called);
    EXPECT_TRUE(other.called);
    EXPECT_EQ(net.Pending(), 0);
}

TEST(Http, CallbackMayStartTheNextRequest) {
    TestServer server;
    NetSubsystem net(Deterministic());
    Delivery second;
    // The inner request is made while BeginFrame is delivering. It has to wait for the following
    // frame, which keeps a chain of callbacks from running on within one frame.
    HttpGet(server.Url("/off"), [&](const HttpResponse&) { HttpGet(server.Url("/missing"), Record(second)); });
    net.BeginFrame();
    EXPECT_FALSE(second.called);
    net.BeginFrame();
    EXPECT_TRUE(second.called);
    EXPECT_EQ(second.response.status, 404);
}

TEST(Http, OwnedRequestIsDoneOnTheNextFrameOrCancelledWithItsOwner) {
    TestServer server;
    NetOptions o = Deterministic();
    o.totalTimeoutSeconds = 600;
    NetSubsystem net(o);
    HttpRequest request = HttpRequest::Get(server.Url("/missing"));
    EXPECT_FALSE(request.Done());
    {
        HttpRequest dropped = HttpRequest::Get(server.Url("/hang"));
        // Both requests count until the inner scope ends. The destructor of dropped then cancels
        // its request, which also keeps the silent peer from holding up the frame below.
        EXPECT_EQ(net.Pending(), 2);
    }
    EXPECT_EQ(net.Pending(), 1) << "a dropped request is cancelled";
    net.BeginFrame();
    ASSERT_TRUE(request.Done());
    EXPECT_EQ(request.Response().status, 404);
    EXPECT_FALSE(request.Response().networkError);
}

TEST(Http, RequestsAndAnswersGoToTheEventStream) {
    TestServer server;
    std::string path = ::testing::TempDir() + "http_events.jsonl";
    ASSERT_TRUE(Events().Open(path));
    {
        NetSubsystem net(Deterministic());
        // A null callback is allowed: the request still runs and both it and its answer are
        // logged.
        HttpGet(server.Url("/off"), nullptr);
        HttpGet("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", nullptr);
        net.BeginFrame();
    }
    // Closed before reading, and after the subsystem is gone, so that the file is complete.
    Events().Close();
    std::ifstream in(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        // Events of other kinds may share the stream; skipping them keeps the indexes below fixed.
        // Two requests give four lines: both gets first, then the answers in the order of the
        // requests.
        if (j.value("kind", "") == "http") lines.push_back(j);
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["op"], "get");
    EXPECT_EQ(lines[0]["url"], server.Url("/off"));
    EXPECT_EQ(lines[1]["op"], "get");
    EXPECT_EQ(lines[2]["op"], "answer");
    EXPECT_EQ(lines[2]["status"], 200);
    EXPECT_EQ(lines[2]["body"], "off");
    EXPECT_EQ(lines[2]["networkError"], false);
    EXPECT_EQ(lines[3]["networkError"], true);
    EXPECT_TRUE(lines[3].contains("error"));
}

}  // namespace
}  // namespace gh

namespace gh {
namespace {

// Limits from the settings file are kept in range: 1e30 s would overflow into a 1 ms time-out,
// 1e19 bytes would remove the cap and -1 would refuse every answer.
TEST(Http, LimitsFromTheSettingsAreClampedToSaneRanges) {
    struct Case {
        const char* key;
        const char* value;
        size_t body;
        double connect, total;
    };
    // Each row sets one key, so the other limits must come out at these defaults. That also relies
    // on a load replacing what the row before it had set.
    const NetOptions d;
    const Case cases[] = {
        {"http.totalTimeoutSeconds", "1e30", d.maxBodyBytes, d.connectTimeoutSeconds, 3600},
        {"http.connectTimeoutSeconds", "0", d.maxBodyBytes, 0.1, d.totalTimeoutSeconds},
        {"http.maxBodyBytes", "1e30", kMaxHttpBodyBytes, d.connectTimeoutSeconds, d.totalTimeoutSeconds},
        {"http.maxBodyBytes", "1e19", kMaxHttpBodyBytes, d.connectTimeoutSeconds, d.totalTimeoutSeconds},
        {"http.maxBodyBytes", "-1", 1, d.connectTimeoutSeconds, d.totalTimeoutSeconds},
        {"http.maxBodyBytes", "1000", 1000, d.connectTimeoutSeconds, d.totalTimeoutSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        std::string file = testing::TempDir() + "/gh_http_settings.json";
        // Cuts off the "http." prefix, as the file nests the key in an object: "http.maxBodyBytes"
        // becomes "maxBodyBytes".
        std::string name = std::string(c.key).substr(5);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // LoadFile reads it. The value is written without quotes to be a JSON number.
        std::ofstream(file) << "{\"http\": {\"" << name << "\": " << c.value << "}}";
        std::string err;
        ASSERT_TRUE(AppSettings().LoadFile(file, &err)) << err;
        NetOptions o = NetOptionsFromSettings();
        EXPECT_EQ(o.maxBodyBytes, c.body);
        EXPECT_DOUBLE_EQ(o.connectTimeoutSeconds, c.connect);
        EXPECT_DOUBLE_EQ(o.totalTimeoutSeconds, c.total);
    }
    // The settings are shared by the whole process; without this reset later tests would run with
    // the last row's limits.
    AppSettings() = Settings{};
}

}  // namespace
}  // namespace gh
