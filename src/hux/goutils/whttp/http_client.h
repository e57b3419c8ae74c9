// HttpClient: an outbound HTTP/1.1 client on libcurl with connection
// reuse. One client runs one transfer thread that drives every request of
// every caller; callers block in Do until their request is done. Limits
// per client: a time limit for the whole request and one for connecting, a
// TLS handshake limit, TCP keep-alive, an idle-connection cache closed
// after an idle spell, connections per host (further requests wait), and
// a cap on response bodies. TLS server certificates are always verified
// (chain and host name); no proxy is taken from the environment.
//
// Thread-safe. Close (or the destructor) fails what is still running.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"

namespace whttp {

struct ClientOptions {
  corekit::Duration Timeout = 120 * corekit::Second;  // connect, redirects and body
  corekit::Duration ConnectTimeout = 30 * corekit::Second;
  corekit::Duration KeepAlive = 30 * corekit::Second;
  corekit::Duration TLSHandshakeTimeout = 10 * corekit::Second;
  corekit::Duration ExpectContinueTimeout = 1 * corekit::Second;
  int64_t MaxIdleConns = 100;
  int64_t MaxConnsPerHost = 0;  // 0: no limit
  corekit::Duration IdleConnTimeout = 90 * corekit::Second;
  int64_t MaxBodyBytes = int64_t(256) << 20;  // larger replies fail
  std::string CAFile;  // trusted roots in PEM; empty: the system's
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string Method = "GET";
  std::string URL;
  HeaderList Header;
  std::string Body;
};

struct Response {
  int64_t StatusCode = 0;  // 0 when no reply came
  std::string Status;      // "404 Not Found": the code and the reason as received
  HeaderList Header;       // of the last reply when redirects were followed
  std::string Body;

  // The first value of the header (case-insensitive name), or "".
  std::string HeaderValue(std::string_view name) const;
};

class HttpClient {
 public:
  explicit HttpClient(ClientOptions opts);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A transport failure (name, connect, TLS, time limit) gives an error and
  // a response without status; a failure while reading the body gives the
  // status, the bytes read so far and the error. Errors read
  // "Get \"<url>\": <reason>".
  std::pair<Response, corekit::Error> Do(const Request& req);
  std::pair<Response, corekit::Error> Get(const std::string& url);
  std::pair<Response, corekit::Error> Post(const std::string& url, std::string_view contentType,
                                           std::string body);

  // Fails running and later requests; joins the transfer thread.
  void Close();

  const ClientOptions& Options() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The process-wide clients, made on first use and never replaced: the
// shared client (at most 200 connections per host) and the default client
// for code that names none (no per-host limit). Both: 120 s per request,
// 30 s to connect, 10 s for TLS, 100 idle connections closed after 90 s.
HttpClient& SharedHttpClient();
HttpClient& DefaultHttpClient();

}  // namespace whttp
