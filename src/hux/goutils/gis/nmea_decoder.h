// gis::NmeaDecoder: cuts NMEA sentences out of a rover's byte stream, one
// byte at a time, from "$" to the second character after "*", without
// waiting for the line end and without checking the checksum (CheckValid
// does on request). A sentence without "*" ends at a carriage return or
// line feed after its eighth byte (the line end is not kept). Other bytes
// outside the sentence alphabet drop the sentence; a sentence whose "*"
// or line end is not among its first 128 bytes is dropped with -1.
//
// One decoder per connection, fed by that connection's thread only;
// OnNmea runs on it, inside InputByte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace gis {

class NmeaDecoder {
 public:
  NmeaDecoder() { cache.reserve(kMaxSentence); }

  // 1: this byte completed a sentence; -1: 128 bytes without "*" or line
  // end; else 0.
  int64_t InputByte(uint8_t b);
  // The number of sentences completed.
  int64_t InputBuf(std::string_view bytes);
  void InputText(std::string_view text) { InputBuf(text); }
  // Empty buffer, collecting.
  void Reset();

  // The buffer: right after InputByte returned 1, the whole sentence; the
  // next byte replaces it.
  const std::string& GetNMEAText() const { return cache; }
  std::string_view CacheBuf() const { return cache; }
  bool CheckIsGGA() const { return cache.find("GGA") != std::string::npos; }
  // The buffer's checksum against its last two characters.
  bool CheckValid() const;
  // Drops leading "$" while the buffer starts with "$$".
  void Repair();

  // The last completed sentence; stays valid while the buffer is reused.
  std::string LastNmeaText;
  std::function<void(NmeaDecoder& d, const std::string& sentence)> OnNmea;

 private:
  static constexpr size_t kMaxSentence = 130;

  // Marks the buffer as a completed sentence and hands it on; returns 1.
  int64_t complete();

  // 1 collecting, 0 completed, -1 error; below 1 the next byte starts afresh.
  int64_t decodeState = 0;
  // Index of the "*" in cache; 0 while none was seen.
  size_t starIdx = 0;
  std::string cache;
};

}  // namespace gis
