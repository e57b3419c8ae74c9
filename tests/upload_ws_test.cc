// The host process as an operator meets it: large uploads stream to disk
// in bounded memory, WebSocket clients get a close frame when their
// service goes, and a plugin list with a refused definition still loads
// the rest.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;
using quorin_testing::sendAll;

namespace fs = std::filesystem;

// Resident memory of the process in KiB, from /proc.
int64_t RssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

// FNV-1a over everything added.
struct Hash {
  uint64_t h = 1469598103934665603ULL;
  void Add(const char* p, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ULL;
  }
};

uint64_t HashFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> buf(1 << 20);
  Hash h;
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    h.Add(buf.data(), static_cast<size_t>(in.gcount()));
  }
  return h.h;
}

// Everything the peer sends until it closes (or 60 s pass without a byte).
std::string ReadToEnd(int fd) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 60000) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

struct Upload {
  std::string reply;       // status line through body
  uint64_t hash = 0;       // of the file content sent
  int64_t peakRssKiB = 0;  // of quorin while the body went out
};

// A multipart upload of `size` bytes of generated content to the path,
// made and sent piece by piece: the test holds no more of it than quorin
// should.
Upload PostGenerated(int port, pid_t pid, const std::string& path, size_t size) {
  const std::string boundary = "UpLoAd-7f3a";
  const std::string head = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"big.bin\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n";
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  Upload up;
  int fd = quorin_testing::dialLoopback(port);
  if (fd < 0) return up;
  const std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          "Content-Type: multipart/form-data; boundary=" + boundary +
                          "\r\nContent-Length: " + std::to_string(head.size() + size + tail.size()) + "\r\n\r\n";
  bool ok = sendAll(fd, req.data(), req.size()) && sendAll(fd, head.data(), head.size());
  Hash h;
  std::vector<char> piece(1 << 20);
  uint64_t x = 88172645463325252ULL;
  for (size_t sent = 0; ok && sent < size; sent += piece.size()) {
    const size_t n = std::min(piece.size(), size - sent);
    for (size_t i = 0; i < n; i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(&piece[i], &x, std::min<size_t>(8, n - i));
    }
    h.Add(piece.data(), n);
    ok = sendAll(fd, piece.data(), n);
    up.peakRssKiB = std::max(up.peakRssKiB, RssKiB(pid));
  }
  if (ok) sendAll(fd, tail.data(), tail.size());
  up.reply = ReadToEnd(fd);
  close(fd);
  up.hash = h.h;
  return up;
}

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

// A WebSocket client over a plain socket: the handshake, then the frames
// the server sends.
class WsClient {
 public:
  WsClient(int port, const std::string& path) {
    fd_ = quorin_testing::dialLoopback(port);
    const std::string req = "GET " + path +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Origin: http://127.0.0.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "Sec-WebSocket-Version: 13\r\n\r\n";
    if (fd_ < 0 || !sendAll(fd_, req.data(), req.size())) return;
    while (buf_.find("\r\n\r\n") == std::string::npos && fill()) {
    }
    size_t end = buf_.find("\r\n\r\n");
    if (end == std::string::npos) return;
    status_ = buf_.substr(0, buf_.find("\r\n"));
    buf_.erase(0, end + 4);
  }
  ~WsClient() {
    if (fd_ >= 0) close(fd_);
  }
  const std::string& Status() const { return status_; }
  int fd() const { return fd_; }

  // The code of the close frame the server sends, skipping data frames;
  // -1 when the connection ends without one.
  int CloseCode() {
    while (true) {
      while (buf_.size() < 2 && fill()) {
      }
      if (buf_.size() < 2) return -1;
      const int opcode = buf_[0] & 0x0F;
      size_t len = buf_[1] & 0x7F, at = 2;
      if (len == 126) {
        while (buf_.size() < 4 && fill()) {
        }
        if (buf_.size() < 4) return -1;
        len = (static_cast<unsigned char>(buf_[2]) << 8) | static_cast<unsigned char>(buf_[3]);
        at = 4;
      }
      while (buf_.size() < at + len && fill()) {
      }
      if (buf_.size() < at + len || len == 127) return -1;
      if (opcode == 8) {
        return len < 2 ? 0 : (static_cast<unsigned char>(buf_[at]) << 8) | static_cast<unsigned char>(buf_[at + 1]);
      }
      buf_.erase(0, at + len);
    }
  }

 private:
  bool fill() {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, 30000) <= 0) return false;
    char tmp[4096];
    ssize_t n = read(fd_, tmp, sizeof tmp);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string status_;
  std::string buf_;
};

class UploadWs : public quorin_testing::QuorinHost {
 protected:
  // A plugin definition through "/sys/cmd"; the reply's body.
  std::string load(const std::string& def) { return httpDo(port, "POST", "/sys/cmd", def).body; }
};

TEST_F(UploadWs, AHundredMegabyteUploadArrivesWholeInBoundedMemory) {
  start();
  const fs::path files = dir / "files";
  ASSERT_EQ(load(R"({"id":"up","type":"net.http.fileupload","conf":{"pattern":"/up/put","root":")" +
                 (files / "").string() + "\"}}"),
            R"({"code":0})");
  // Warm the paths an upload takes, so that the baseline holds them.
  EXPECT_EQ(StatusLine(PostGenerated(port, pid, "/up/put?filename=warm.bin", 1 << 20).reply), "HTTP/1.1 200 OK");
  const int64_t before = RssKiB(pid);
  ASSERT_GT(before, 0);

  constexpr size_t kSize = 100 << 20;
  Upload up = PostGenerated(port, pid, "/up/put", kSize);
  ASSERT_EQ(StatusLine(up.reply), "HTTP/1.1 200 OK") << up.reply;
  EXPECT_NE(up.reply.find("\"filesize\":" + std::to_string(kSize)), std::string::npos) << up.reply;
  EXPECT_EQ(HashFile(files / "big.bin"), up.hash);
  const int64_t growth = up.peakRssKiB - before;
  std::printf("100 MiB upload: RSS %lld KiB before, peak %lld KiB while sending (growth %lld KiB)\n",
              static_cast<long long>(before), static_cast<long long>(up.peakRssKiB), static_cast<long long>(growth));
  EXPECT_LT(growth, 64 << 10);
}

TEST_F(UploadWs, UploadsOverTheLimitOrOnABrokenDiskAreRefused) {
  start();
  const fs::path small = dir / "small";
  ASSERT_EQ(load(R"({"id":"lim","type":"net.http.fileupload","conf":{"pattern":"/lim/put","max-upload-bytes":1048576,)"
                 R"("root":")" +
                 (small / "").string() + "\"}}"),
            R"({"code":0})");
  Upload over = PostGenerated(port, pid, "/lim/put", 2 << 20);
  EXPECT_EQ(StatusLine(over.reply), "HTTP/1.1 413 Request Entity Too Large") << over.reply;
  EXPECT_TRUE(!fs::exists(small) || fs::is_empty(small));

  std::ofstream(dir / "plainfile") << "x";
  ASSERT_EQ(load(R"({"id":"bad","type":"net.http.fileupload","conf":{"pattern":"/bad/put","root":")" +
                 (dir / "plainfile" / "up" / "").string() + "\"}}"),
            R"({"code":0})");
  Upload broken = PostGenerated(port, pid, "/bad/put", 4096);
  EXPECT_EQ(StatusLine(broken.reply), "HTTP/1.1 503 Service Unavailable") << broken.reply;
  EXPECT_NE(broken.reply.find("存储文件异常:"), std::string::npos) << broken.reply;
  EXPECT_TRUE(eventually([&] { return output().find("存储文件异常:") != std::string::npos; })) << output();
}

TEST_F(UploadWs, WebSocketClientsGetGoingAwayWhenTheServiceCloses) {
  start();
  ASSERT_EQ(load(R"({"id":"ws1","type":"net.ws.service","conf":{"serviceurl":"/ws"}})"), R"({"code":0})");
  {
    WsClient c(port, "/ws");
    ASSERT_EQ(c.Status(), "HTTP/1.1 101 Switching Protocols");
    ASSERT_EQ(load(R"({"id":"ws1","type":"NONE"})"), R"({"code":0})");
    EXPECT_EQ(c.CloseCode(), 1001);
  }
  ASSERT_EQ(load(R"({"id":"ws2","type":"net.ws.service","conf":{"serviceurl":"/ws2"}})"), R"({"code":0})");
  WsClient c(port, "/ws2");
  ASSERT_EQ(c.Status(), "HTTP/1.1 101 Switching Protocols");
  EXPECT_EQ(signalAndWait(SIGTERM), 0) << output();
  // Read once the process has gone: the frame came before its end.
  EXPECT_EQ(c.CloseCode(), 1001);
}

// Sends a byte of filler every 100 ms after the start until the process
// ends the connection (at most 60 s): everything it sent, or "" when it
// held on.
std::string TrickledUntilEnded(int fd, const std::string& start) {
  if (!sendAll(fd, start.data(), start.size())) return "";
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (send(fd, "a", 1, MSG_NOSIGNAL) != 1) return got;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
  return "";
}

// A body or a WebSocket message a byte at a time is ended once it falls
// behind its rate, with an answer, whatever the read timeout of the
// control port (120 s).
TEST_F(UploadWs, TrickledBodiesAndMessagesAreEndedWithAnAnswer) {
  start({"--head-timeout-secs=1"});
  ASSERT_EQ(load(R"({"id":"up","type":"net.http.fileupload","conf":{"pattern":"/up/put","root":")" +
                 (dir / "files" / "").string() + "\"}}"),
            R"({"code":0})");
  ASSERT_EQ(load(R"({"id":"ws","type":"net.ws.service","conf":{"serviceurl":"/ws"}})"), R"({"code":0})");
  const std::string boundary = "UpLoAd-7f3a";
  struct Row {
    const char* name;
    std::string start;
    const char* answer;
  } rows[] = {
      {"plain body", "POST /sys/cmd HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n",
       "HTTP/1.1 408 Request Timeout"},
      {"streamed upload",
       "POST /up/put HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-Length: 100000\r\n\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"slow.bin\"\r\n\r\n",
       "HTTP/1.1 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int fd = quorin_testing::dialLoopback(port);
    const std::string got = TrickledUntilEnded(fd, row.start);
    close(fd);
    EXPECT_TRUE(got.starts_with(row.answer)) << got;
    EXPECT_EQ(got.find("200 OK"), std::string::npos) << got;
  }
  WsClient c(port, "/ws");
  ASSERT_EQ(c.Status(), "HTTP/1.1 101 Switching Protocols");
  // A masked text frame of 1,000 bytes, its head whole, its payload a byte
  // at a time.
  const std::string head = {'\x81', '\xFE', '\x03', '\xE8', '\x01', '\x02', '\x03', '\x04'};
  ASSERT_TRUE(sendAll(c.fd(), head.data(), head.size()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < until) {
    ended = send(c.fd(), "a", 1, MSG_NOSIGNAL) != 1;
    pollfd p{c.fd(), POLLIN, 0};
    ended = ended || poll(&p, 1, 100) > 0;
  }
  ASSERT_TRUE(ended) << "held as long as it trickles";
  EXPECT_EQ(c.CloseCode(), 1008);
}

TEST_F(UploadWs, ARefusedDefinitionInAListKeepsNoLaterPluginFromRunning) {
  start();
  const std::string reply = load(
      R"([{"id":"a1","type":"plg.hello","conf":{}},{"id":"bad","type":"no.such.type","conf":{}},)"
      R"({"id":"a2","type":"plg.hello","conf":{}}])");
  EXPECT_EQ(reply.rfind(R"({"code":-1,)", 0), 0u) << reply;
  EXPECT_EQ(httpDo(port, "GET", "/plug/a1/status").body, "hello world");
  EXPECT_EQ(httpDo(port, "GET", "/plug/a2/status").body, "hello world");
  // The log reaches the file on a writer of its own, maybe after the reply.
  EXPECT_TRUE(eventually([&] { return output().find("[no.such.type]") != std::string::npos; })) << output();
}

}  // namespace
