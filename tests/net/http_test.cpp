// The HTTP client against a small server of our own on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
#include "engine/net/http.h"

namespace gh {
namespace {

// Answers by path: /off, /missing (404 page), /big (10 MB with a length), /stream (10 MB without),
// /hang (reads the request, never answers).
class TestServer {
public:
    TestServer() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listen_, 16);
        socklen_t len = sizeof addr;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~TestServer() {
        stop_ = true;
        acceptor_.join();
        for (auto& t : handlers_) t.join();
        close(listen_);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Requests() const { return requests_; }

private:
    void AcceptLoop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            ++requests_;
            handlers_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, size_t(n));
        }
        std::string path = request.substr(4, request.find(' ', 4) - 4);
        if (path == "/off") Send(fd, Reply("200 OK", "off", true));
        else if (path == "/missing")
            Send(fd, Reply("404 Not Found", "<!DOCTYPE html>\n<html><body>Not here</body></html>\n", true));
        else if (path == "/big" || path == "/stream") {
            Send(fd, Reply("200 OK", "", path == "/big", 10 * 1024 * 1024));
            std::string chunk(64 * 1024, 'x');
            for (int i = 0; i < 160 && !stop_; ++i)
                if (!Send(fd, chunk)) break;
        } else if (path == "/hang") {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            Send(fd, Reply("200 OK", "other", true));
        }
        close(fd);
    }
    static std::string Reply(const std::string& status, const std::string& body, bool withLength,
                             size_t length = size_t(-1)) {
        std::ostringstream out;
        out << "HTTP/1.1 " << status << "\r\nContent-Type: text/html\r\nConnection: close\r\n";
        if (withLength) out << "Content-Length: " << (length == size_t(-1) ? body.size() : length) << "\r\n";
        out << "\r\n" << body;
        return out.str();
    }
    static bool Send(int fd, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread acceptor_;
    std::vector<std::thread> handlers_;  // acceptor thread only until the destructor
};

// A port nothing listens on: bound once to learn a free number, then closed.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

NetOptions Deterministic() {
    NetOptions o;
    o.deterministic = true;
    o.connectTimeoutSeconds = 2;
    o.totalTimeoutSeconds = 5;
    return o;
}

struct Delivery {
    bool called = false;
    int calls = 0;
    HttpResponse response;
    std::thread::id thread;
};

HttpCallback Record(Delivery& d) {
    return [&d](const HttpResponse& r) {
        d.called = true;
        ++d.calls;
        d.response = r;
        d.thread = std::this_thread::get_id();
    };
}

// Frames of a live (non-deterministic) run until the answer comes; returns the frames it took.
int RunUntilDelivered(NetSubsystem& net, const Delivery& d) {
    int frames = 0;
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
    const std::vector<Case> cases = {
        {"off page", server.Url("/off"), false, 200, "off", ""},
        {"404 html page", server.Url("/missing"), false, 404, "<!DOCTYPE html>", ""},
        {"10 MB with length", server.Url("/big"), true, 0, "", "larger than 65536"},
        {"10 MB streamed", server.Url("/stream"), true, 0, "", "larger than 65536"},
        {"refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/off", true, 0, "", "connect"},
        {"not http", "file:///etc/passwd", true, 0, "", "only http and https"},
        {"ftp", "ftp://127.0.0.1/x", true, 0, "", "only http and https"},
    };
    NetSubsystem net(Deterministic());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Delivery d;
        ASSERT_NE(HttpGet(c.url, Record(d)), 0u);
        EXPECT_FALSE(d.called) << "callbacks never run inside HttpGet";
        net.BeginFrame();
        ASSERT_TRUE(d.called);
        EXPECT_EQ(d.thread, std::this_thread::get_id());
        EXPECT_EQ(d.response.networkError, c.networkError) << d.response.error;
        EXPECT_EQ(d.response.status, c.status);
        if (!c.networkError) {
            EXPECT_NE(d.response.body.find(c.bodyHas), std::string::npos) << d.response.body;
            EXPECT_TRUE(d.response.error.empty());
        } else {
            EXPECT_TRUE(d.response.body.empty());
            EXPECT_NE(d.response.error.find(c.errorHas), std::string::npos) << d.response.error;
        }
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
    EXPECT_EQ(d.response.body, "off");
}

TEST(Http, SilentServerEndsAsTimeOutWhileFramesGoOn) {
    TestServer server;
    NetOptions o = Deterministic();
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
    Delivery d;
    {
        NetOptions o = Deterministic();
        o.deterministic = false;
        o.totalTimeoutSeconds = 600;  // only the abort can end it
        NetSubsystem net(o);
        HttpGet(server.Url("/hang"), Record(d));
        while (server.Requests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    o.totalTimeoutSeconds = 600;
    NetSubsystem net(o);
    Delivery hung, other;
    HttpRequestId id = HttpGet(server.Url("/hang"), Record(hung));
    HttpGet(server.Url("/off"), Record(other));
    EXPECT_EQ(net.Pending(), 2);
    EXPECT_TRUE(CancelHttp(id));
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
        HttpGet(server.Url("/off"), nullptr);
        HttpGet("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", nullptr);
        net.BeginFrame();
    }
    Events().Close();
    std::ifstream in(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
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
