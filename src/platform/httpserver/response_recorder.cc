#include "platform/httpserver/response_recorder.h"

#include "platform/httpserver/sniff.h"

namespace httpserver {

void ResponseRecorder::WriteHeader(int statusCode) {
  if (WroteHeader) return;
  Code = statusCode;
  WroteHeader = true;
  sent_ = header_;
}

std::pair<int64_t, corekit::Error> ResponseRecorder::Write(std::string_view data) {
  if (!WroteHeader) {
    if (!header_.Has("Content-Type") && !header_.Has("Transfer-Encoding") && !data.empty()) {
      header_.Set("Content-Type", DetectContentType(data));
    }
    WriteHeader(200);
  }
  Body.append(data);
  return {static_cast<int64_t>(data.size()), corekit::Error()};
}

}  // namespace httpserver
