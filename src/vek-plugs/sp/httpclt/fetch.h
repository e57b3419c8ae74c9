// One HTTP request of the polling node on libcurl, ended within about
// 100 ms once its cancel flag is set (Close of the node must not wait for
// a hung server). The limits are the process-wide client's
// (whttp::ClientOptions): the whole request, connecting, the body size;
// TLS certificates are verified and no proxy is taken from the
// environment. The request carries no header of the caller's.
// Thread-safe (no state).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "corekit/error.h"

namespace httpclt {

struct FetchResult {
  int64_t StatusCode = 0;  // 0: no reply came
  std::string Status;      // "200 OK", as received
  std::string Body;
  // With StatusCode 0 the request failed, else reading the body did.
  // Texts read "<Method> \"<url>\": <reason>".
  corekit::Error Err;
  // The kind of failure without its particulars ("Timeout was reached"),
  // the same for every failure of that kind; "" without one.
  std::string Cause;
};

// "net/http: invalid method \"...\"" for a method that is no HTTP token.
corekit::Error CheckMethod(const std::string& method);

FetchResult Fetch(const std::string& method, const std::string& url, const std::string& body,
                  const std::atomic<bool>& cancel);

}  // namespace httpclt
