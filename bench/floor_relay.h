// The least relay this machine can run, for side-by-side runs with the
// caster under the same load tool: it accepts a raw source ("SOURCE ..."),
// answers every connection "ICY 200 OK", and writes each chunk the source
// sends to every rover of the mount point, nothing else (no login, no
// queue: a rover whose socket is full is dropped). Each mount point has
// `threads` writers (one a core by default), each owning a shard of the
// rovers (a new rover goes to the smallest) and writing every chunk the
// source's reader hands it to them.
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
  explicit FloorRelay(size_t threads) : threads_(std::max<size_t>(1, threads)) {}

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
    std::vector<std::unique_ptr<Shard>> shards;  // made with the mount, each with its writer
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
    std::lock_guard lock(admitMu_);
    Shard* smallest = m.shards.front().get();
    for (auto& s : m.shards) {
      std::lock_guard fl(s->fdsMu);
      if (s->fds.size() < smallest->fds.size()) smallest = s.get();
    }
    std::lock_guard fl(smallest->fdsMu);
    smallest->fds.push_back(fd);
  }

  Mount& mountNamed(const std::string& name) {
    std::lock_guard lock(mountsMu_);
    std::unique_ptr<Mount>& m = mounts_[name];
    if (!m) {
      m = std::make_unique<Mount>();
      for (size_t i = 0; i < threads_; ++i) {
        m->shards.push_back(std::make_unique<Shard>());
        std::thread([s = m->shards.back().get()] { serve(*s); }).detach();
      }
    }
    return *m;
  }

  // A writer: writes each chunk it is handed to its shard.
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
    for (;;) {
      const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      const std::string chunk(buf.data(), static_cast<size_t>(n));
      for (auto& s : m.shards) {
        {
          std::lock_guard lock(s->mu);
          s->chunks.push_back(chunk);
        }
        s->cv.notify_one();
      }
    }
    close(fd);
  }

  const size_t threads_;
  std::mutex admitMu_;  // one rover placed at a time
  std::mutex mountsMu_;
  std::map<std::string, std::unique_ptr<Mount>> mounts_;  // guarded by mountsMu_
};

}  // namespace load
