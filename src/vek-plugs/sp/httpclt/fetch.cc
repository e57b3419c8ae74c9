#include "vek-plugs/sp/httpclt/fetch.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <utility>

#include "corekit/format.h"
#include "corekit/time.h"
#include "hux/goutils/whttp/http_client.h"

namespace httpclt {
namespace {

constexpr int kCancelCheckMs = 100;

struct Transfer {
  FetchResult out;
  int64_t maxBody = 0;
  bool tooLarge = false;
  bool headersDone = false;  // a final status and its headers came
  int64_t lastCode = 0;

  static size_t onBody(char* p, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (static_cast<int64_t>(t->out.Body.size() + size * n) > t->maxBody) {
      t->tooLarge = true;
      return 0;
    }
    t->out.Body.append(p, size * n);
    return size * n;
  }
  static size_t onHeader(char* p, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string line(p, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      // Every status line starts over: 1xx answers and redirects come first.
      auto sp = line.find(' ');
      t->out.Status = sp == std::string::npos ? "" : line.substr(sp + 1);
      t->lastCode = std::atoll(t->out.Status.c_str());
    } else if (line.empty() && t->lastCode >= 200) {
      t->headersDone = true;
    }
    return size * n;
  }
};

std::string titled(std::string method) {
  for (size_t i = 0; i < method.size(); i++) {
    method[i] = static_cast<char>(i == 0 ? std::toupper(method[i]) : std::tolower(method[i]));
  }
  return method;
}

struct EasyFree {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

corekit::Error CheckMethod(const std::string& method) {
  static const std::string kTokenExtra = "!#$%&'*+-.^_`|~";
  bool ok = !method.empty();
  for (char c : method) {
    ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || kTokenExtra.find(c) != std::string::npos);
  }
  return ok ? corekit::Error() : corekit::Errorf("net/http: invalid method %q", method);
}

FetchResult Fetch(const std::string& method, const std::string& url, const std::string& body,
                  const std::atomic<bool>& cancel) {
  const whttp::ClientOptions limits;
  Transfer t;
  t.maxBody = limits.MaxBodyBytes;
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
  // No headers of curl's own choosing beyond the bare request.
  std::unique_ptr<curl_slist, ListFree> headers(curl_slist_append(curl_slist_append(nullptr, "Expect:"), "Content-Type:"));
  CURL* e = easy.get();
  const std::pair<CURLoption, long> flags[] = {
      {CURLOPT_NOSIGNAL, 1L},
      {CURLOPT_FOLLOWLOCATION, 1L},
      {CURLOPT_MAXREDIRS, 10L},
      {CURLOPT_SSL_VERIFYPEER, 1L},
      {CURLOPT_SSL_VERIFYHOST, 2L},
      {CURLOPT_TIMEOUT_MS, static_cast<long>(limits.Timeout / corekit::Millisecond)},
      {CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.ConnectTimeout / corekit::Millisecond)},
  };
  for (const auto& [opt, v] : flags) curl_easy_setopt(e, opt, v);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  if (method != "GET" || !body.empty()) {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty()) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
  }

  curl_multi_add_handle(multi.get(), e);
  CURLcode res = CURLE_OK;
  bool cancelled = false;
  for (int running = 1; running > 0;) {
    if (cancel.load()) {
      cancelled = true;
      break;
    }
    curl_multi_perform(multi.get(), &running);
    if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, kCancelCheckMs, nullptr);
  }
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi.get(), &left)) {
    if (m->msg == CURLMSG_DONE) res = m->data.result;
  }
  curl_multi_remove_handle(multi.get(), e);

  std::string reason, cause;
  if (cancelled) {
    reason = cause = "context canceled";
  } else if (t.tooLarge) {
    reason = cause = "http: response body too large";
  } else if (res != CURLE_OK) {
    cause = curl_easy_strerror(res);
    reason = errbuf[0] ? errbuf : cause;
  } else if (!t.headersDone) {
    reason = cause = "malformed HTTP response";
  }
  FetchResult out = std::move(t.out);
  out.Cause = cause;
  if (!t.headersDone) {
    out.StatusCode = 0;
    out.Status.clear();
    out.Body.clear();
  } else {
    out.StatusCode = t.lastCode;
  }
  if (!reason.empty()) out.Err = corekit::Errorf("%s %q: %s", titled(method), url, reason);
  return out;
}

}  // namespace httpclt
