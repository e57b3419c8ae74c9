#include "hux/plg/plgnet/masked_reply.h"

#include "hux/goutils/utils/secret_text.h"

namespace plgnet {
namespace {

class MaskedHandler : public httpserver::Handler {
 public:
  explicit MaskedHandler(std::shared_ptr<httpserver::Handler> h) : h_(std::move(h)) {}
  void ServeHTTP(httpserver::ResponseWriter& w, httpserver::Request& r) override {
    MaskedReply masked(w);
    h_->ServeHTTP(masked, r);
    masked.Finish();
  }
  bool StreamsBody(const httpserver::Request& r) const override { return h_->StreamsBody(r); }
  bool NeverBlocks(const httpserver::Request& r) const override { return h_->NeverBlocks(r); }
  bool OpenToOtherSites(const httpserver::Request& r) const override { return h_->OpenToOtherSites(r); }
  bool ChangesState(const httpserver::Request& r) const override { return h_->ChangesState(r); }

 private:
  const std::shared_ptr<httpserver::Handler> h_;
};

}  // namespace

void MaskedReply::WriteHeader(int statusCode) {
  if (status_ == 0) status_ = statusCode;
}

std::pair<int64_t, corekit::Error> MaskedReply::Write(std::string_view data) {
  if (status_ == 0) status_ = 200;
  body_.append(data);
  return {static_cast<int64_t>(data.size()), corekit::Error()};
}

void MaskedReply::Finish() {
  if (status_ == 0) return;
  const size_t held = body_.size();
  // As bytes, whatever the body holds: one byte that is not UTF-8 (a
  // peer's reply) must not let the credentials beside it through.
  std::string body = utils::MaskSecretText(body_);
  // Masking changes the length a handler may have announced.
  if (body.size() != held) inner_.Header().Del("Content-Length");
  inner_.WriteHeader(status_);
  if (!body.empty()) inner_.Write(body);
}

std::shared_ptr<httpserver::Handler> MaskedReplies(std::shared_ptr<httpserver::Handler> h) {
  return std::make_shared<MaskedHandler>(std::move(h));
}

}  // namespace plgnet
