// The frames spoken with the upstream VRS service: the request text and
// its frame (0xDA, 16-bit length, body, CRC-24Q as 32 bits), and the
// response frame (0xDA, .., 'h', point id, station figures, RTCM bytes,
// trailer) read into a VrsPack. No state; thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corekit/bytes.h"

namespace vekvrs {

// A decoded response; RtcmBuf is shared by everyone it is handed to.
struct VrsPack {
  uint32_t RequestVrsID = 0;
  corekit::Bytes RtcmBuf;
  std::string RespChannel;  // the delivery's source text, set by the client
  std::string MainSiteID;
  uint32_t MainSiteDis = 0;
  std::string SiteID_0;
  std::string SiteID_1;
  uint8_t SysN = 0;
  uint8_t GpsN = 0;
  uint8_t GloN = 0;
  uint8_t GalN = 0;
  uint8_t QzsN = 0;
  uint8_t Bd2N = 0;
  uint8_t Bd3N = 0;
  uint8_t Flag = 0;

  // "%s,%s,%s,%.2f,G:%d,R:%d,E:%d,C3:%d,C2:%d,J:%d,F:%d" (distance / 1000).
  std::string String() const;
  // "s1=%s&s2=%s&s3=%s&d1=%.2f&f=%d&G=%d&R=%d&E=%d&C3=%d&C2=%d&J=%d",
  // values as they stand.
  std::string UrlEncode() const;
};

// "e<id>,<GPS week>,<seconds of week>,<lon>,<lat>,<h>,<flag>,<id>" for the
// current time; b latitude, l longitude in degrees, h metres. flag 0
// starts or keeps the point, 1 stops it.
std::string MakeVrsRequestBody(uint32_t id, int8_t flag, double b, double l, double h);
// The request frame around body (n + 7 bytes).
std::string MakeVrsRequestPack(std::string_view body);
// The response in frame, or null when frame is none: shorter than 39
// bytes, or byte 0 not 0xDA, or byte 3 not 'h'. Neither CRC nor length
// is checked.
std::unique_ptr<VrsPack> UnPackAlgBufV1(std::string_view frame);

}  // namespace vekvrs
