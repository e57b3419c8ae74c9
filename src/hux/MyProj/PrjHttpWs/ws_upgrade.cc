#include "hux/MyProj/PrjHttpWs/ws_upgrade.h"

#include <cctype>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include "hux/MyProj/PrjHttpWs/ws_stream_impl.h"
#include "platform/httpserver/hijack.h"

namespace PrjHttpWs {

using namespace internal;
namespace http = beast::http;

namespace {

using UpgradeRequest = http::request<http::empty_body>;

std::shared_ptr<UpgradeRequest> ToBeast(const httpserver::Request& r) {
  auto req = std::make_shared<UpgradeRequest>();
  req->method_string(r.Method);
  req->target(r.RequestURI);
  req->version(r.ProtoMajor * 10 + r.ProtoMinor);
  req->set(http::field::host, r.Host);
  for (const auto& [key, values] : r.Header) {
    for (const auto& v : values) req->insert(key, v);
  }
  return req;
}

}  // namespace

bool UsableOrigin(std::string_view origin) {
  if (origin.empty()) return false;
  for (unsigned char c : origin) {
    if (c <= ' ' || c == 0x7F) return false;
  }
  if (origin[0] == '/') return true;
  if (!std::isalpha(static_cast<unsigned char>(origin[0]))) return false;
  for (size_t i = 1; i < origin.size(); i++) {
    char c = origin[i];
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

void ServeUpgrade(httpserver::ResponseWriter& w, const httpserver::Request& r, UpgradeDone done) {
  // Tools send no Origin; the router has judged the site of one that is
  // sent, which must still be a URL.
  const std::string origin = r.Header.Get("Origin");
  if (!origin.empty() && !UsableOrigin(origin)) {
    w.WriteHeader(403);
    return;
  }
  auto* hijacker = dynamic_cast<httpserver::Hijacker*>(&w);
  if (hijacker == nullptr) {
    httpserver::WriteError(w, "websocket: the connection cannot be taken over", 500);
    return;
  }
  auto req = ToBeast(r);
  hijacker->Hijack([req, done = std::move(done)](tcp::socket socket, std::string buffered) {
    auto conn = std::make_shared<WsStreamImpl<PlainWs>>(std::move(socket));
    if (!buffered.empty()) {
      // A client waits for the handshake's answer before it sends frames.
      conn->Close();
      return done(nullptr, corekit::NewError("websocket: data before the handshake was answered"));
    }
    ConfigureStream(conn->ws(), beast::role_type::server);
    conn->ws().async_accept(*req, [conn, req, done](boost::system::error_code ec) {
      if (ec) {
        conn->Close();
        return done(nullptr, ErrorOf(ec));
      }
      conn->Start();
      done(conn, corekit::Error());
    });
  });
}

}  // namespace PrjHttpWs
