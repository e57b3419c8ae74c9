/*
 * Turns a URL into an open WebSocket stream. ParseWsURL splits the text, then Dial runs Handshake
 * as a coroutine on the I/O context while the calling thread waits on a future and asks for
 * cancellation every 100 ms. Plain and TLS connections share the templates and differ only in the
 * extra TLS step. The stream is started only after a successful handshake; every failure returns a
 * null stream with an error. As the caller blocks, it must not be a thread the I/O context needs
 * for its handlers.
 */
#include "hux/MyProj/PrjHttpWs/ws_dial.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>

#include "corekit/byte_builder.h"
#include "corekit/format.h"
#include "corekit/url_form.h"
#include "hux/MyProj/PrjHttpWs/ws_stream_impl.h"
#include "platform/netio/io_pool.h"

namespace PrjHttpWs {

using namespace internal;
namespace http = beast::http;
namespace ssl = asio::ssl;

namespace {

// Makes each awaited call return its error code as a value instead of throwing, so Handshake can
// hand it back with co_return.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

struct DialTarget {
  bool tls = false;
  std::string host;        // without brackets
  std::string port;
  std::string hostHeader;     // as in the URL, without user info
  std::string target;         // path and query
  std::string authorization;  // "Basic ..." from the URL's user info, or empty
};

// "1" to "65535" in decimal digits.
bool ValidPort(std::string_view port) {
  // Length and digits are checked first, so that stoi can neither throw nor overflow.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const int n = std::stoi(std::string(port));
  return n >= 1 && n <= 65535;
}

// The reason a URL cannot be dialled, empty when t holds its parts.
std::string ParseWsURL(std::string_view url, DialTarget* t) {
  const std::string notWs = "not a ws:// or wss:// URL";
  std::string_view rest;
  if (url.starts_with("ws://")) {
    rest = url.substr(5);
  } else if (url.starts_with("wss://")) {
    rest = url.substr(6);
    t->tls = true;
  } else {
    return notWs;
  }
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  tail = tail.substr(0, tail.find('#'));
  // "user:password@" goes into the handshake as basic credentials, never
  // into the Host header.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const size_t colon = userinfo.find(':');
    std::string user = corekit::QueryUnescape(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) user += ":" + corekit::QueryUnescape(userinfo.substr(colon + 1));
    corekit::BytesBuilder cred;
    cred.AppendStr(user);
    t->authorization = "Basic " + cred.Base64String();
    authority = authority.substr(at + 1);
  }
  if (authority.empty()) return notWs;
  t->hostHeader = std::string(authority);
  std::string_view host = authority, port;
  // Brackets are handled before the search for a port, since an IPv6 address has colons of its
  // own: "[::1]:9000" gives host "::1" and port "9000", while the Host header keeps the brackets.
  if (authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return notWs;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return notWs;
    if (!after.empty()) port = after.substr(1);
  } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return notWs;
  if (!port.empty() && !ValidPort(port)) return corekit::Sprintf("invalid port \"%s\" (1-65535)", port);
  t->host = std::string(host);
  t->port = port.empty() ? (t->tls ? "443" : "80") : std::string(port);
  t->target = tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
  return {};
}

// The peer's certificate must name the host (or the address).
void VerifyPeerAs(SSL* ssl, const std::string& host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  // An address is matched against the certificate's IP entries and sends no server name, because
  // that TLS extension carries DNS names only.
  if (!ec) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  }
}

// The target and origin are the coroutine's own: a dial given up when the
// I/O context stops leaves its caller's frame behind.
template <class Ws>
asio::awaitable<boost::system::error_code> Handshake(Ws& ws, tcp::resolver& resolver, DialTarget t,
                                                     std::string origin) {
  auto [rec, results] = co_await resolver.async_resolve(t.host, t.port, kAwait);
  if (rec) co_return rec;
  auto& lowest = beast::get_lowest_layer(ws);
  // Set once, after the name is resolved, so the TCP connect and the TLS handshake share this
  // limit.
  lowest.expires_after(std::chrono::nanoseconds(kDialTimeout));
  auto [cec, ep] = co_await lowest.async_connect(results, kAwait);
  if (cec) co_return cec;
  // A plain stream has no TLS layer, so this branch must not even be compiled for it. The expected
  // name is set before the handshake, which is where the certificate is checked.
  if constexpr (std::is_same_v<Ws, TlsWs>) {
    VerifyPeerAs(ws.next_layer().native_handle(), t.host);
    auto [tec] = co_await ws.next_layer().async_handshake(ssl::stream_base::client, kAwait);
    if (tec) co_return tec;
  }
  // The limit would otherwise keep running and cut off the connection once it is open.
  lowest.expires_never();
  ConfigureStream(ws, beast::role_type::client);
  // Must be set before async_handshake, which calls the decorator while it builds the upgrade
  // request.
  ws.set_option(websocket::stream_base::decorator(
      [origin = std::move(origin), auth = t.authorization](websocket::request_type& req) {
        req.set(http::field::origin, origin);
        if (!auth.empty()) req.set(http::field::authorization, auth);
      }));
  auto [hec] = co_await ws.async_handshake(t.hostHeader, t.target, kAwait);
  co_return hec;
}

using DialResult = std::pair<std::shared_ptr<WsStream>, corekit::Error>;

template <class Ws, class... A>
DialResult Dial(std::string_view url, const DialTarget& t, std::string_view origin,
                const std::function<bool()>& cancelled, A&&... streamArgs) {
  // Stream, resolver and coroutine share one strand, so their handlers never run at the same time
  // even if several threads serve the context.
  auto strand = asio::make_strand(netio::Context());
  auto conn = std::make_shared<WsStreamImpl<Ws>>(strand, std::forward<A>(streamArgs)...);
  auto resolver = std::make_shared<tcp::resolver>(strand);
  auto result = std::make_shared<std::promise<boost::system::error_code>>();
  std::future<boost::system::error_code> done = result->get_future();
  // The completion handler owns the stream, resolver and promise, because this function may return
  // before the coroutine has ended.
  asio::co_spawn(strand, Handshake(conn->ws(), *resolver, t, std::string(origin)),
                 [conn, resolver, result](std::exception_ptr failure, boost::system::error_code ec) {
                   // An exception becomes an error code, so the promise is filled on this path too
                   // and the wait below can end.
                   if (failure) ec = asio::error::fault;
                   result->set_value(ec);
                 });
  while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if ((cancelled && cancelled()) || netio::Context().stopped()) {
      // The resolver is not thread-safe, so its cancel is posted to the strand. Cancelling covers
      // the name lookup and Close the later steps; both may repeat every 100 ms until the
      // coroutine ends.
      asio::post(strand, [resolver] { resolver->cancel(); });
      conn->Close();
      // A stopped context runs no more handlers, so the future would never become ready.
      if (netio::Context().stopped()) return {nullptr, corekit::Errorf("dial %s: network stopped", url)};
    }
  }
  boost::system::error_code ec = done.get();
  if (ec) {
    conn->Close();
    return {nullptr, corekit::Errorf("dial %s: %s", url, ec.message())};
  }
  conn->Start();
  return {conn, corekit::Error()};
}

}  // namespace

DialResult DialWs(std::string_view url, std::string_view origin, const std::function<bool()>& cancelled) {
  DialTarget t;
  if (std::string why = ParseWsURL(url, &t); !why.empty()) return {nullptr, corekit::Errorf("dial %s: %s", url, why)};
  if (!t.tls) return Dial<PlainWs>(url, t, origin, cancelled);
  // The context may end with this call, as OpenSSL's SSL object holds its own reference to the
  // SSL_CTX.
  ssl::context ctx(ssl::context::tls_client);
  ctx.set_default_verify_paths();
  ctx.set_verify_mode(ssl::verify_peer);
  return Dial<TlsWs>(url, t, origin, cancelled, ctx);
}

}  // namespace PrjHttpWs
