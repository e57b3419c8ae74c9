// The least relay this machine can run, for side-by-side runs with the
// caster under the same load tool: it accepts a raw source ("SOURCE ..."),
// answers every connection "ICY 200 OK", and writes each chunk the source
// sends to every rover of the mount point, nothing else (no login, no
// queue: a rover whose socket is full is dropped). Rovers are kept in
// shards of `shard`; the thread reading the source writes to the first
// shard itself and wakes one thread per further shard.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "load_procs.h"

namespace load {

class FloorRelay {
 public:
  explicit FloorRelay(size_t shard) : shard_(shard) {}

  // Accepts on the socket until the process ends.
  [[noreturn]] void Run(int listenFd) {
    for (;;) {
      const int fd = accept(listenFd, nullptr, nullptr);
      if (fd < 0) continue;
      std::thread([this, fd] { admit(fd); }).detach();
    }
  }

 private:
  struct Shard {
    std::mutex fdsMu;
    std::vector<int> fds;  // guarded by fdsMu
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::string> chunks;  // guarded by mu: handed over, not yet written
  };
  struct Mount {
    std::mutex mu;
    std::vector<std::unique_ptr<Shard>> shards;  // guarded by mu; never shrinks
  };

  static void writeAll(Shard& s, const std::string& chunk) {
    std::lock_guard lock(s.fdsMu);
    std::erase_if(s.fds, [&](int fd) {
      if (send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(chunk.size())) {
        return false;
      }
      close(fd);
      return true;
    });
  }

  // The head up to its blank line, then the reply.
  void admit(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 4096 && read(fd, &c, 1) == 1) head += c;
    const size_t at = std::min(head.find('/'), head.size());
    const std::string mount = head.substr(at, head.find_first_of(" \r\n", at) - at);
    static const std::string kOk = "ICY 200 OK\r\n\r\n";
    if (send(fd, kOk.data(), kOk.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kOk.size())) {
      close(fd);
      return;
    }
    Mount& m = mountNamed(mount);
    if (head.rfind("SOURCE", 0) == 0) {
      relay(fd, m);
      return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Shard* s = nullptr;
    {
      std::lock_guard lock(m.mu);
      if (m.shards.empty() || m.shards.back()->fds.size() >= shard_) {
        m.shards.push_back(std::make_unique<Shard>());
        if (m.shards.size() > 1) std::thread([s = m.shards.back().get()] { serve(*s); }).detach();
      }
      s = m.shards.back().get();
      std::lock_guard fl(s->fdsMu);
      s->fds.push_back(fd);
    }
  }

  Mount& mountNamed(const std::string& name) {
    std::lock_guard lock(mountsMu_);
    std::unique_ptr<Mount>& m = mounts_[name];
    if (!m) m = std::make_unique<Mount>();
    return *m;
  }

  // A shard after the first: writes each chunk it is handed.
  static void serve(Shard& s) {
    for (;;) {
      std::string chunk;
      {
        std::unique_lock lock(s.mu);
        s.cv.wait(lock, [&] { return !s.chunks.empty(); });
        chunk = std::move(s.chunks.front());
        s.chunks.pop_front();
      }
      writeAll(s, chunk);
    }
  }

  void relay(int fd, Mount& m) {
    std::string buf(64 << 10, '\0');
    std::vector<Shard*> shards;
    for (;;) {
      const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      const std::string chunk(buf.data(), static_cast<size_t>(n));
      {
        std::lock_guard lock(m.mu);
        shards.clear();
        for (auto& s : m.shards) shards.push_back(s.get());
      }
      for (size_t i = 1; i < shards.size(); ++i) {
        {
          std::lock_guard lock(shards[i]->mu);
          shards[i]->chunks.push_back(chunk);
        }
        shards[i]->cv.notify_one();
      }
      if (!shards.empty()) writeAll(*shards[0], chunk);
    }
    close(fd);
  }

  const size_t shard_;
  std::mutex mountsMu_;
  std::map<std::string, std::unique_ptr<Mount>> mounts_;  // guarded by mountsMu_
};

}  // namespace load
