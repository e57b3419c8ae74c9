// Reading a "multipart/form-data" request body as it arrives: the body is
// fed in pieces of any size and each named form-data part reaches a sink
// as its head, its content in pieces and its end, in the order sent. Only
// a little more than the boundary is held between pieces, so a part of any
// size passes in bounded memory. One reader per body, on one thread.
#pragma once

#include <string>
#include <string_view>

#include "corekit/error.h"
#include "platform/httpserver/header_map.h"

namespace plgnet {

struct PartHead {
  std::string Name;
  bool HasFileName = false;  // a file part, even with an empty name
  std::string FileName;      // as sent, path elements included
  httpserver::HeaderMap Header;
};

// Receives the parts; an error stops the reading and is what Feed returns.
class MultipartSink {
 public:
  virtual ~MultipartSink() = default;
  virtual corekit::Error PartBegin(const PartHead& part) = 0;
  virtual corekit::Error PartData(std::string_view data) = 0;
  virtual corekit::Error PartEnd() = 0;
};

class MultipartReader {
 public:
  explicit MultipartReader(MultipartSink& sink) : sink_(sink) {}

  // The boundary from the request's Content-Type. Errors: "request
  // Content-Type isn't multipart/form-data", "no multipart boundary param
  // in Content-Type".
  corekit::Error Start(std::string_view contentType);
  // The next bytes of the body; "multipart: ..." for a body that breaks
  // the framing, or the sink's error.
  corekit::Error Feed(std::string_view data);
  // The body has ended: an error unless the closing boundary came.
  corekit::Error Finish();

 private:
  enum class State { kPreamble, kBoundaryLine, kHeader, kContent, kDone };
  corekit::Error step(bool* progressed);
  corekit::Error content(bool* progressed);

  MultipartSink& sink_;
  std::string dash_;   // "--" boundary
  std::string delim_;  // CR LF "--" boundary
  State state_ = State::kPreamble;
  bool begun_ = false;   // the first bytes have been looked at
  bool inPart_ = false;  // the current part goes to the sink
  std::string buf_;      // bytes not yet consumed
  size_t at_ = 0;        // consumed bytes at the front of buf_
};

}  // namespace plgnet
