// Test helpers: a blocking HTTP/1.1 client over a plain socket that sends
// exactly the bytes a test gives and reads replies by their framing, so
// tests can send malformed, slow or huge requests. Every read waits at
// most the given time (by default the generous limit of the test waits).
// Header-only; for tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "corekit/tasks/test_waits.h"
#include "platform/httpserver/header_map.h"
#include "platform/httpserver/server.h"

namespace httpserver::testing {

struct Reply {
  bool ok = false;  // a whole reply was read
  int status = 0;
  HeaderMap header;
  std::string body;
};

class RawConn {
 public:
  // addr: "127.0.0.1:port".
  explicit RawConn(std::string_view addr, std::chrono::milliseconds wait = tasks::kEventually) : wait_(wait) {
    size_t colon = addr.rfind(':');
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(std::atoi(std::string(addr.substr(colon + 1)).c_str())));
    inet_pton(AF_INET, std::string(addr.substr(0, colon)).c_str(), &sa.sin_addr);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawConn() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConn(const RawConn&) = delete;
  RawConn& operator=(const RawConn&) = delete;

  bool connected() const { return fd_ >= 0; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // One reply; a HEAD reply has no body whatever its Content-Length.
  Reply Read(bool head = false) {
    Reply r;
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return r;
    }
    std::string_view lines(buf_.data(), end);
    size_t eol = lines.find("\r\n");
    std::string_view status = lines.substr(0, eol);
    if (status.size() < 12) return r;
    r.status = std::atoi(std::string(status.substr(9, 3)).c_str());
    while (eol != std::string_view::npos) {
      lines.remove_prefix(eol + 2);
      eol = lines.find("\r\n");
      std::string_view line = lines.substr(0, eol);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      r.header.Add(line.substr(0, colon), v);
    }
    buf_.erase(0, end + 4);
    if (r.status == 100) return Read(head);
    if (head || r.status == 204 || r.status == 304) {
      r.ok = true;
    } else if (r.header.Get("Transfer-Encoding") == "chunked") {
      r.ok = readChunked(&r.body);
    } else if (r.header.Has("Content-Length")) {
      size_t len = std::strtoul(r.header.Get("Content-Length").c_str(), nullptr, 10);
      while (buf_.size() < len) {
        if (!fill()) return r;
      }
      r.body = buf_.substr(0, len);
      buf_.erase(0, len);
      r.ok = true;
    } else {
      while (fill()) {
      }
      r.body.swap(buf_);
      r.ok = true;
    }
    return r;
  }

  // Whether the peer closed the connection (within the wait).
  // Nothing more will be sent: the server reads the end of the input.
  void CloseWrite() { ::shutdown(fd_, SHUT_WR); }

  bool PeerClosed() {
    while (fill()) {
    }
    return closed_;
  }
  // Whether the peer closed the connection within d, anything it sent
  // read and dropped.
  bool PeerClosedWithin(std::chrono::milliseconds d) {
    const std::chrono::milliseconds saved = wait_;
    wait_ = d;
    while (fill()) {
    }
    wait_ = saved;
    return closed_;
  }

 private:
  bool fill() {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, static_cast<int>(wait_.count())) <= 0) return false;
    char tmp[16384];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }

  bool readChunked(std::string* body) {
    for (;;) {
      size_t eol;
      while ((eol = buf_.find("\r\n")) == std::string::npos) {
        if (!fill()) return false;
      }
      size_t len = std::strtoul(buf_.substr(0, eol).c_str(), nullptr, 16);
      while (buf_.size() < eol + 2 + len + 2) {
        if (!fill()) return false;
      }
      body->append(buf_, eol + 2, len);
      buf_.erase(0, eol + 2 + len + 2);
      if (len == 0) return true;
    }
  }

  int fd_ = -1;
  std::chrono::milliseconds wait_;
  std::string buf_;
  bool closed_ = false;
};

// A server on 127.0.0.1 with a free port, serving on a thread of its own
// until destroyed.
class TestServer {
 public:
  explicit TestServer(std::shared_ptr<Handler> handler, ServerOptions opts = {}) : srv_(std::move(handler), opts) {
    listen_err = srv_.Listen("tcp4", "127.0.0.1:0");
    if (!listen_err) thread_ = std::thread([this] { serve_err = srv_.Serve(); });
  }
  ~TestServer() {
    srv_.Close();
    if (thread_.joinable()) thread_.join();
  }

  std::string Addr() const { return srv_.Addr(); }
  std::string URL(std::string_view path) const { return "http://" + Addr() + std::string(path); }
  Server& server() { return srv_; }

  corekit::Error listen_err;
  corekit::Error serve_err;  // after the destructor's Close

 private:
  Server srv_;
  std::thread thread_;
};

// One request on a new connection and its reply.
inline Reply RoundTrip(std::string_view addr, std::string_view request, bool head = false) {
  RawConn c(addr);
  if (!c.Send(request)) return Reply();
  return c.Read(head);
}

}  // namespace httpserver::testing
