// The NTRIP 1.0 request head every caster connection begins with: the
// byte-wise detector of its end (NtripHeadDecoder) and the parsed head
// (NtripRequestHead) with the readers front ends use. Pure byte code, no
// sockets.
//
// A decoder belongs to one connection's reader. A head is filled once by
// that reader and handed on; nobody changes it afterwards, so any thread
// may read it without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "corekit/error.h"

namespace ntripcaster {

// The answer to one fed byte.
enum NtripDecodeStep : int8_t {
  kNeedMore = 0,
  kHeadDone = 1,
  kNotNtrip = 2,  // the first byte is neither 'G' nor 'S', nor a "POST " begun
  kHeadTooLong = 3,
  kPostRequest = 4,  // "POST ": a source of the newer protocol, told it is not served
};

// 0 until a head is parsed, then from its method.
enum ClientKind : int8_t {
  kKindNone = 0,
  kKindClient = 1,  // "GET": a rover, or a source-table request without mount point
  kKindSource = 2,  // "SOURCE"
};

// Collects the bytes of one head until its empty line ("\r\n\r\n", or
// "\n\n" from a peer that ends its lines with LF alone). A head longer than
// kMaxHeadBytes is refused: a peer cannot make the caster hold more.
class NtripHeadDecoder {
 public:
  static constexpr size_t kMaxHeadBytes = 8 << 10;

  NtripDecodeStep InputByte(uint8_t b);
  const std::string& Bytes() const { return buf; }

 private:
  std::string buf;
};

class NtripRequestHead {
 public:
  // Fills the fields from a head text; false when it is no GET or SOURCE
  // request line (the fields are then partly filled). Lines may end in LF
  // alone: RawText holds the head with CR LF line ends.
  bool ParseText(std::string_view text);

  ClientKind GetRequestKind() const;
  // The value stored under exactly that name, or "".
  std::string ExtractHead(const std::string& name) const;
  std::string ExtractBasicAuthRawStr() const;
  // (user, password, error): the decoder's error only when nothing could
  // be decoded.
  std::tuple<std::string, std::string, corekit::Error> ExtractBasicAuth() const;
  std::string ExtractUserAgent() const;
  std::string GetXForwaredFor() const;
  std::string GetClientIP(std::string_view remoteAddr) const;
  std::string ExtractXForwaredForEx(std::string_view remoteAddr) const;

  void Reset();
  // Copies the texts; header entries of other replace those of the same
  // name, the rest stay.
  void CopyFrom(const NtripRequestHead& other);
  // "Authorization: Basic <base64 of user:pass>".
  void SetUserPass(std::string_view user, std::string_view pass);
  void SetXForwaredFor(std::string_view text);
  // The head as request text, headers in ascending name order.
  std::string Encode() const;

  std::string Method;
  std::map<std::string, std::string> Head;  // names as received, exact lookups
  std::string Mp;             // without one leading "/"; "" for a source table
  std::string SourceAuthStr;  // the password of a three-token SOURCE line
  std::string RawText;        // the sanitised head, its empty line included
};

}  // namespace ntripcaster
