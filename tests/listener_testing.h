// Whole-process tests of listening plugins: the ports the process
// listens on, a plugin made through "/sys/cmd" and the port it got, and
// the peers a TCP server holds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "quorin_testing.h"

namespace quorin_testing {

class ListenerHost : public QuorinHost {
 protected:
  // The TCP ports the process listens on.
  std::set<int> listening() {
    std::set<std::string> inodes;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    static const std::regex socketLink(R"(socket:\[(\d+)\])");
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
      std::smatch m;
      const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
      if (!ec && std::regex_match(target, m, socketLink)) inodes.insert(m[1]);
    }
    std::set<int> ports;
    std::ifstream tcp("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string line;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
      char local[64], remote[64], state[8];
      unsigned long inode = 0;
      if (std::sscanf(line.c_str(), "%*d: %63s %63s %7s %*s %*s %*s %*s %*s %lu", local, remote, state, &inode) != 4) {
        continue;
      }
      if (std::string(state) == "0A" && inodes.count(std::to_string(inode))) {
        ports.insert(std::stoi(std::string(local).substr(std::string(local).find(':') + 1), nullptr, 16));
      }
    }
    return ports;
  }

  // Makes the plugin, which listens on port 0, and returns the port it got.
  int addListener(const std::string& def) {
    const std::set<int> before = listening();
    EXPECT_EQ(httpDo(port, "POST", "/sys/cmd", def).body, R"({"code":0})");
    int got = 0;
    eventually([&] {
      for (int p : listening()) {
        if (!before.count(p)) got = p;
      }
      return got != 0;
    });
    return got;
  }

  int online(const std::string& id) {
    const std::string st = httpDo(port, "GET", "/plug/" + id + "/status?type=99&json=1").body;
    const size_t at = st.find(R"("online":)");
    return at == std::string::npos ? -1 : std::atoi(st.c_str() + at + 9);
  }
};

}  // namespace quorin_testing
