// RTCM frames and NMEA sentences of the rover scenarios: the CRC-24Q of
// a frame, the message and station numbers of a stream's complete
// frames, and a GGA sentence with its checksum.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin_testing {

inline uint32_t crc24q(std::string_view b) {
  uint32_t crc = 0;
  for (unsigned char c : b) {
    crc ^= static_cast<uint32_t>(c) << 16;
    for (int i = 0; i < 8; i++) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

inline std::string gga(const char* body) {
  unsigned char sum = 0;
  for (const char* p = body; *p; p++) sum ^= static_cast<unsigned char>(*p);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return std::string("$") + body + tail;
}

// A frame of message msgId whose payload after the number is data.
inline std::string rtcmFrame(int msgId, std::string_view data) {
  const size_t len = data.size() + 2;
  std::string f{static_cast<char>(0xD3), static_cast<char>(len >> 8), static_cast<char>(len & 0xFF),
                static_cast<char>(msgId >> 4), static_cast<char>((msgId & 0x0F) << 4)};
  f.append(data);
  const uint32_t crc = crc24q(f);
  f += {static_cast<char>(crc >> 16), static_cast<char>(crc >> 8), static_cast<char>(crc)};
  return f;
}

// (message, station) numbers of complete frames, false at the first bad CRC.
inline bool framesOf(std::string_view b, std::vector<std::pair<int, int>>& ids) {
  for (size_t i = 0; i + 6 <= b.size();) {
    if (static_cast<unsigned char>(b[i]) != 0xD3) return false;
    const size_t len = ((static_cast<unsigned char>(b[i + 1]) & 3) << 8 | static_cast<unsigned char>(b[i + 2])) + 6;
    if (i + len > b.size()) break;
    const std::string_view f = b.substr(i, len);
    const uint32_t got = static_cast<unsigned char>(f[len - 3]) << 16 | static_cast<unsigned char>(f[len - 2]) << 8 |
                         static_cast<unsigned char>(f[len - 1]);
    if (crc24q(f.substr(0, len - 3)) != got) return false;
    const int msg = static_cast<unsigned char>(f[3]) << 4 | static_cast<unsigned char>(f[4]) >> 4;
    const int sta = (static_cast<unsigned char>(f[4]) & 0x0F) << 8 | static_cast<unsigned char>(f[5]);
    ids.emplace_back(msg, sta);
    i += len;
  }
  return true;
}

// Where the first whole frame with a good CRC starts in b, or npos while
// none has come whole.
inline size_t firstFrame(std::string_view b) {
  for (size_t i = 0; i + 6 <= b.size(); i++) {
    if (static_cast<unsigned char>(b[i]) != 0xD3) continue;
    const size_t len = ((static_cast<unsigned char>(b[i + 1]) & 3) << 8 | static_cast<unsigned char>(b[i + 2])) + 6;
    std::vector<std::pair<int, int>> one;
    if (i + len <= b.size() && framesOf(b.substr(i, len), one)) return i;
  }
  return std::string_view::npos;
}

// Reads fd until a station message (1005) and an observation after it
// have come: false when the data stops first or a frame has a bad CRC.
// relayed: the bytes of a station passed on as they come, which a rover
// joins wherever the stream is, so what comes before the first whole
// frame is skipped.
inline bool readToStationObservation(int fd, std::vector<std::pair<int, int>>& frames, bool relayed = false) {
  std::string got;
  char buf[8192];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
    frames.clear();
    std::string_view from = got;
    if (relayed) {
      const size_t at = firstFrame(from);
      if (at == std::string_view::npos) continue;
      from.remove_prefix(at);
    }
    if (!framesOf(from, frames)) return false;
    bool station = false;
    for (const auto& f : frames) {
      station = station || f.first == 1005;
      if (station && f.first >= 1070 && f.first < 1230) return true;
    }
  }
}

}  // namespace quorin_testing
