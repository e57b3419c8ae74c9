// The reply of a control page held whole and sent with every credential of
// its text masked (utils::MaskSecretText): whatever a plugin's status code
// writes, no password leaves through the control pages. A body that is
// not UTF-8 is masked as bytes too. One request's thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/httpserver/handler.h"

namespace plgnet {

class MaskedReply : public httpserver::ResponseWriter {
 public:
  explicit MaskedReply(httpserver::ResponseWriter& inner) : inner_(inner) {}
  httpserver::HeaderMap& Header() override { return inner_.Header(); }
  void WriteHeader(int statusCode) override;
  std::pair<int64_t, corekit::Error> Write(std::string_view data) override;
  // Sends the held reply; call once when the handler has returned.
  void Finish();

 private:
  httpserver::ResponseWriter& inner_;
  int status_ = 0;  // 0: none written
  std::string body_;
};

// h with its replies masked.
std::shared_ptr<httpserver::Handler> MaskedReplies(std::shared_ptr<httpserver::Handler> h);

}  // namespace plgnet
