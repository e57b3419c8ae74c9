/*
 * Keeps a handler's reply in memory, freezing a copy of the headers when the head is written.
 */
#include "platform/httpserver/response_recorder.h"

namespace httpserver {

void ResponseRecorder::WriteHeader(int statusCode) {
  if (WroteHeader) return;
  Code = statusCode;
  WroteHeader = true;
  SetReplyDefaults(header_, false);
  // Later changes to header_ no longer show in Sent(); only Write may still add a Content-Type to
  // the copy.
  sent_ = header_;
}

std::pair<int64_t, corekit::Error> ResponseRecorder::Write(std::string_view data) {
  if (!WroteHeader) {
    if (!header_.Has("Transfer-Encoding")) SetReplyDefaults(header_, !data.empty());
    WriteHeader(200);
  } else if (Body.empty() && !data.empty() && !sent_.Has("Content-Type")) {
    // As the server, which builds the head with the first bytes.
    sent_.Set("Content-Type", std::string(kTextType));
  }
  Body.append(data);
  return {static_cast<int64_t>(data.size()), corekit::Error()};
}

}  // namespace httpserver
