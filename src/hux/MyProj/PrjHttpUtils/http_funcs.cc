/*
 * Serves handlers that hold a bare writer or request: it reads addresses and headers out as text
 * and sends values back as JSON. The JSON writers all end in ResponseAsJSONBuf, which names the
 * type before writing, since HTTP headers precede the body. The only shared state is one atomic
 * start time that RunTicker fills and RunSeconds reads, so neither takes a lock.
 */
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"

#include <atomic>

#include "corekit/clock.h"
#include "corekit/text_trim.h"
#include "hux/goutils/utils/json_builder.h"

namespace PrjHttpUtils {
namespace {

constexpr const char* kJSONType = "application/json";

// Steady-clock nanoseconds of the first RunTicker; 0 before it.
std::atomic<int64_t> g_tickerStart{0};

}  // namespace

void AllowCrossAccessSet(httpserver::ResponseWriter* w) {
  if (w == nullptr) return;
  httpserver::HeaderMap& h = w->Header();
  h.Set("Access-Control-Allow-Headers", "Origin, X-Requested-With, Content-Type, Accept");
  h.Set("Access-Control-Allow-Methods", "POST, GET, OPTIONS, DELETE");
  h.Set("Access-Control-Allow-Origin", "*");
  h.Set("Access-Control-Allow-Credentials", "true");
}

std::string GetHttpClientAddr(const httpserver::Request& r) {
  std::string xff = r.Header.Get("X-Forwarded-For");
  std::string first = corekit::Trim(std::string_view(xff).substr(0, xff.find(',')));
  if (!first.empty()) return first;
  std::string real = corekit::Trim(r.Header.Get("X-Real-Ip"));
  if (!real.empty()) return real;
  return r.RemoteAddr;
}

std::string GetHttpPeerAddr(const httpserver::Request& r) { return r.RemoteAddr; }

const httpserver::HeaderMap& GetRequestHeader(const httpserver::Request& r) { return r.Header; }

std::string GetRequestHeaderAsString(const httpserver::HeaderMap& h) {
  std::string out;
  for (const auto& [name, values] : h) {
    out += name + ":[";
    for (size_t i = 0; i < values.size(); i++) {
      if (i > 0) out += " ";
      out += values[i];
    }
    out += "]\r\n";
  }
  return out;
}

void ResponseAsJSONBuf(httpserver::ResponseWriter* w, std::string_view bytes) {
  if (w == nullptr) return;
  w->Header().Set("Content-Type", kJSONType);
  w->Write(bytes);
}

void ResponseJSON2(httpserver::ResponseWriter* w, const wrapper::SuperValue& v) {
  if (w == nullptr) return;
  ResponseAsJSONBuf(w, v.AsJSONBytes(true));
}

void ResponseAsJSON(httpserver::ResponseWriter* w, const wrapper::SuperValue& v, bool indent) {
  ResponseAsJSONBuf(w, v.AsJSONBytesEx(false, indent));
}

void ResponseJSONValues(httpserver::ResponseWriter* w, const corekit::Args& kvs) {
  if (w == nullptr) return;
  utils::JSONBuilder b;
  // The object is complete before any header is set, so an odd count throws with the reply
  // untouched.
  b.AddObject(kvs);
  ResponseAsJSONBuf(w, b.Bytes());
}

void RunTicker() {
  int64_t expected = 0;
  // Swaps only while the value is still 0, so later or simultaneous calls leave the first start
  // time alone.
  g_tickerStart.compare_exchange_strong(expected, corekit::SteadyNanos());
}

int64_t RunSeconds() {
  int64_t start = g_tickerStart.load();
  // Integer division drops the fraction: 1999999999 ns give 1. One load serves both the zero test
  // and the subtraction.
  return start == 0 ? 0 : (corekit::SteadyNanos() - start) / 1000000000;
}

}  // namespace PrjHttpUtils
