// ResponseRecorder: a ResponseWriter that keeps the reply in memory, for
// calling handlers without a connection (tests, in-process calls). Like
// the server it defaults the status to 200 and adds what every reply
// carries (SetReplyDefaults). One thread at a time.
#pragma once

#include <string>

#include "platform/httpserver/handler.h"

namespace httpserver {

class ResponseRecorder : public ResponseWriter {
 public:
  HeaderMap& Header() override { return header_; }
  void WriteHeader(int statusCode) override;
  std::pair<int64_t, corekit::Error> Write(std::string_view data) override;

  int Code = 200;
  std::string Body;
  bool WroteHeader = false;
  // The headers as they were when the head went out (the live map until then).
  const HeaderMap& Sent() const { return WroteHeader ? sent_ : header_; }

 private:
  HeaderMap header_;
  HeaderMap sent_;
};

}  // namespace httpserver
