// A small HTTP server on 127.0.0.1 for tests of what the game fetches. It answers by path from a
// table (or a fallback page) and knows three awkward peers: "/hang" reads the request and never
// answers, "/big" sends 10 MB with its length, "/stream" sends 10 MB without one.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gh::test {

// One thread accepts connections and gives each its own handler thread, which answers a single
// request and closes. All of them watch stop_, so destroying the server ends even the connections
// that are never answered.
class LocalHttpServer {
public:
    struct Page {
        std::string status = "200 OK";
        std::string body;
    };

    explicit LocalHttpServer(std::map<std::string, Page> pages,
                             Page fallback = {"404 Not Found", "<!DOCTYPE html><p>none</p>"})
        : pages_(std::move(pages)), fallback_(std::move(fallback)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname reads back which.
        // Tests running side by side therefore do not collide.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listen_, 16);
        socklen_t len = sizeof addr;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the socket listens and the port is known. Clients may connect as soon
        // as the constructor returns.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~LocalHttpServer() {
        // The order matters: raise the flag, join the acceptor so that handlers_ can no longer
        // grow, join the handlers, and only then close the socket the acceptor was polling.
        stop_ = true;
        acceptor_.join();
        for (auto& t : handlers_) t.join();
        close(listen_);
    }
    // The threads hold this, so the object must stay where it is.
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Counts accepted connections, including those that never send a full request.
    int Requests() const { return requests_; }

    // A port nothing listens on (connection refused).
    static int ClosedPort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding to port 0 reserves a free number; the socket never listens and is closed again
        // before the number is returned.
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        close(fd);
        return ntohs(addr.sin_port);
    }

private:
    void AcceptLoop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            // Wakes every 20 ms without a client, so stop_ is noticed soon.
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
        // Reads to the blank line that ends the headers; a request body is not waited for. If the
        // peer closes early, what has arrived is used.
        while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, size_t(n));
        }
        // Skips four characters, the length of "GET ". In "GET /big HTTP/1.1" the next space is at
        // 8, so four characters are taken: "/big".
        const std::string path = request.size() > 4 ? request.substr(4, request.find(' ', 4) - 4) : "";
        if (path == "/hang") {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (path == "/big" || path == "/stream") {
            const size_t size = 10 * 1024 * 1024;
            // Without a length the client learns the end of the body only from the connection
            // closing.
            Send(fd, Head("200 OK", path == "/big" ? size : std::string::npos));
            const std::string chunk(64 * 1024, 'x');
            // 160 chunks of 64 KB, cut short when the client goes away or the server stops.
            for (size_t sent = 0; sent < size && !stop_; sent += chunk.size())
                if (!Send(fd, chunk)) break;
        } else {
            // Handler threads read the table without a lock, which holds only while nothing
            // changes it after construction.
            auto it = pages_.find(path);
            const Page& page = it != pages_.end() ? it->second : fallback_;
            Send(fd, Head(page.status, page.body.size()) + page.body);
        }
        close(fd);
    }

    static std::string Head(const std::string& status, size_t length) {
        std::ostringstream out;
        out << "HTTP/1.1 " << status << "\r\nContent-Type: text/html\r\nConnection: close\r\n";
        if (length != std::string::npos) out << "Content-Length: " << length << "\r\n";
        out << "\r\n";
        return out.str();
    }

    static bool Send(int fd, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
            // vanished client into an error return; the default SIGPIPE would end the test
            // program.
            ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    std::map<std::string, Page> pages_;
    Page fallback_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread acceptor_;
    std::vector<std::thread> handlers_;
};

}  // namespace gh::test
