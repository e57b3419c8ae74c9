// Response frames as the VRS service sends them, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vekvrs::testing {

// A response frame: identifier, distance, three station ids, counts,
// flag, RTCM bytes, then a 4-byte trailer.
inline std::string ResponseFrame(uint32_t id, uint32_t dis, std::string_view s1, std::string_view s2, std::string_view s3,
                                 std::string_view rtcm) {
  std::string f(35, '\0');
  f[0] = static_cast<char>(0xDA);
  f[3] = 'h';
  for (int i = 0; i < 4; i++) {
    f[4 + i] = static_cast<char>(id >> (24 - 8 * i));
    f[8 + i] = static_cast<char>(dis >> (24 - 8 * i));
  }
  f.replace(12, s1.size(), s1);
  f.replace(16, s2.size(), s2);
  f.replace(20, s3.size(), s3);
  f[24] = 0x01;  // the high byte of the system count is dropped
  f[25] = 0x03;
  const char counts[] = {10, 8, 7, 6, 5, 2};  // G R E C3 C2 J
  f.replace(26, 6, counts, 6);
  f[34] = 9;
  f.append(rtcm);
  f.append("TRLR");
  return f;
}

}  // namespace vekvrs::testing
