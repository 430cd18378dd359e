// The remote ads switch against a real HTTP server on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "engine/net/http.h"
#include "tests/ads/ads_test_support.h"

namespace gh {
namespace {

// Answers by path from a table; "/hang" reads the request and never answers, "/big" sends 10 MB.
class SwitchServer {
public:
    struct Page {
        std::string status = "200 OK";
        std::string body;
    };
    explicit SwitchServer(std::map<std::string, Page> pages) : pages_(std::move(pages)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listen_, 16);
        socklen_t len = sizeof addr;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~SwitchServer() {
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
        const std::string path = request.size() > 4 ? request.substr(4, request.find(' ', 4) - 4) : "";
        if (path == "/hang") {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (path == "/big") {
            const size_t size = 10 * 1024 * 1024;
            Send(fd, Head("200 OK", size));
            const std::string chunk(64 * 1024, 'x');
            for (size_t sent = 0; sent < size && !stop_; sent += chunk.size())
                if (!Send(fd, chunk)) break;
        } else {
            auto it = pages_.find(path);
            Page page = it != pages_.end() ? it->second : Page{"404 Not Found", "<!DOCTYPE html><p>none</p>"};
            Send(fd, Head(page.status, page.body.size()) + page.body);
        }
        close(fd);
    }
    static std::string Head(const std::string& status, size_t length) {
        std::ostringstream out;
        out << "HTTP/1.1 " << status << "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " << length
            << "\r\n\r\n";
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

    std::map<std::string, Page> pages_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread acceptor_;
    std::vector<std::thread> handlers_;
};

// A port nothing listens on.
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
