/*
 * Builds handlers by wrapping one in another, and writes the short replies they share. A wrapper
 * holds the next handler through a shared_ptr and either passes a question on or answers it
 * itself, so where several wrappers answer the same question the outermost counts. The questions
 * (const methods) see the request as it came; ServeHTTP may change it before passing it on. The
 * reply helpers finish the headers before WriteHeader, because later changes are ignored.
 */
#include "platform/httpserver/handler.h"

#include "corekit/files.h"
#include "platform/httpserver/status_text.h"

namespace httpserver {
namespace {

class FuncHandler : public Handler {
 public:
  FuncHandler(HandlerFunc fn, bool streams) : fn_(std::move(fn)), streams_(streams) {}
  void ServeHTTP(ResponseWriter& w, Request& r) override { fn_(w, r); }
  bool StreamsBody(const Request&) const override { return streams_; }

 private:
  HandlerFunc fn_;
  const bool streams_;
};

// h with one of its declarations replaced: the others stay h's own.
class Declared : public Handler {
 public:
  using Test = std::function<bool(const Request&)>;
  enum class Sets { kNever, kOpen, kChanges };
  // An empty test says false (for kNever: true).
  Declared(std::shared_ptr<Handler> h, Sets sets, Test test)
      : h_(std::move(h)), sets_(sets), test_(std::move(test)) {}
  void ServeHTTP(ResponseWriter& w, Request& r) override { h_->ServeHTTP(w, r); }
  // Sets has no value for streaming, so a declaration cannot change how h gets its body.
  bool StreamsBody(const Request& r) const override { return h_->StreamsBody(r); }
  bool NeverBlocks(const Request& r) const override {
    // The test for empty comes first: calling an empty std::function throws
    // std::bad_function_call.
    return sets_ == Sets::kNever ? !test_ || test_(r) : h_->NeverBlocks(r);
  }
  bool OpenToOtherSites(const Request& r) const override {
    return sets_ == Sets::kOpen ? test_ && test_(r) : h_->OpenToOtherSites(r);
  }
  bool ChangesState(const Request& r) const override {
    return sets_ == Sets::kChanges ? test_ && test_(r) : h_->ChangesState(r);
  }

 private:
  const std::shared_ptr<Handler> h_;
  const Sets sets_;
  const Test test_;
};

class PrefixCut : public Handler {
 public:
  PrefixCut(std::string prefix, std::shared_ptr<Handler> h) : prefix_(std::move(prefix)), h_(std::move(h)) {}
  void ServeHTTP(ResponseWriter& w, Request& r) override {
    std::string p = cut(r.URL.Path), rp = cut(r.URL.RawPath);
    // An unchanged length means the prefix was not there. An empty RawPath is fine, but one that
    // is set must carry the prefix too: with prefix /a/, a Path of /a/b with RawPath /a%2Fb is cut
    // only in Path and gets NotFound, with r still unchanged.
    if (p.size() == r.URL.Path.size() || (!r.URL.RawPath.empty() && rp.size() == r.URL.RawPath.size())) {
      return NotFound(w, r);
    }
    r.URL.Path = std::move(p);
    r.URL.RawPath = std::move(rp);
    h_->ServeHTTP(w, r);
  }
  // r still has its full path here, so a test inside h sees the prefix that ServeHTTP cuts off.
  bool OpenToOtherSites(const Request& r) const override { return h_->OpenToOtherSites(r); }
  bool ChangesState(const Request& r) const override { return h_->ChangesState(r); }

 private:
  std::string cut(const std::string& s) const {
    return s.compare(0, prefix_.size(), prefix_) == 0 ? s.substr(prefix_.size()) : s;
  }
  const std::string prefix_;
  const std::shared_ptr<Handler> h_;
};

// Location values carry no raw bytes above 0x7F or controls.
std::string HexEscapeNonASCII(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // unsigned matters: as a signed char, a byte from 0x80 up would be negative and miss the check.
  // The bytes C3 A9 become %c3%a9.
  for (unsigned char c : s) {
    if (c >= 0x80) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<Handler> HandlerOf(HandlerFunc fn) { return std::make_shared<FuncHandler>(std::move(fn), false); }

std::shared_ptr<Handler> StreamingHandlerOf(HandlerFunc fn) {
  return std::make_shared<FuncHandler>(std::move(fn), true);
}

std::shared_ptr<Handler> NonBlocking(std::shared_ptr<Handler> h) {
  return std::make_shared<Declared>(std::move(h), Declared::Sets::kNever, nullptr);
}

// An empty never accepts every request, just as NonBlocking does.
std::shared_ptr<Handler> NonBlockingWhen(std::shared_ptr<Handler> h, std::function<bool(const Request&)> never) {
  return std::make_shared<Declared>(std::move(h), Declared::Sets::kNever, std::move(never));
}

std::shared_ptr<Handler> OpenToOtherSitesWhen(std::shared_ptr<Handler> h, std::function<bool()> open) {
  // The lambda itself is never empty, so Declared's own check cannot notice an empty open; it is
  // checked inside.
  return std::make_shared<Declared>(std::move(h), Declared::Sets::kOpen,
                                    [open = std::move(open)](const Request&) { return open && open(); });
}

std::shared_ptr<Handler> ReadsOnly(std::shared_ptr<Handler> h) {
  return std::make_shared<Declared>(std::move(h), Declared::Sets::kChanges, nullptr);
}

// An empty changes says no for every request, the same as ReadsOnly.
std::shared_ptr<Handler> ChangesStateWhen(std::shared_ptr<Handler> h, std::function<bool(const Request&)> changes) {
  return std::make_shared<Declared>(std::move(h), Declared::Sets::kChanges, std::move(changes));
}

std::shared_ptr<Handler> StripPrefix(std::string prefix, std::shared_ptr<Handler> h) {
  // PrefixCut tells a match by the path getting shorter, so an empty prefix would turn every
  // request into NotFound.
  if (prefix.empty()) return h;
  return std::make_shared<PrefixCut>(std::move(prefix), std::move(h));
}

void SetReplyDefaults(HeaderMap& h, bool hasBody) {
  if (hasBody && !h.Has("Content-Type")) h.Set("Content-Type", std::string(kTextType));
  h.Set("X-Content-Type-Options", "nosniff");
  h.Set("X-Frame-Options", "DENY");
  // A policy the handler set is kept as it stands, while the two headers above overwrite the
  // handler's values.
  if (!h.Has("Content-Security-Policy")) h.Set("Content-Security-Policy", "frame-ancestors 'none'");
}

void WriteError(ResponseWriter& w, std::string_view text, int code) {
  HeaderMap& h = w.Header();
  // A length set earlier for another body would not fit this one.
  h.Del("Content-Length");
  h.Set("Content-Type", std::string(kTextType));
  h.Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(code);
  std::string body(text);
  body.push_back('\n');
  w.Write(body);
}

void NotFound(ResponseWriter& w, Request&) { WriteError(w, "404 page not found", 404); }

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of a reference just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '"': out += "&#34;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

void Redirect(ResponseWriter& w, Request& r, std::string_view url, int code) {
  std::string target(url);
  if (target.find("://") == std::string::npos && target.rfind("//", 0) != 0) {
    std::string oldpath = r.URL.Path.empty() ? "/" : r.URL.Path;
    // Keeps the directory of the request's path: from /a/b, the url c gives /a/c.
    if (target.empty() || target[0] != '/') target = oldpath.substr(0, oldpath.rfind('/') + 1) + target;
    std::string query;
    // The query is set aside so that CleanPath works on the path alone.
    if (size_t q = target.find('?'); q != std::string::npos) {
      query = target.substr(q);
      target.resize(q);
    }
    // Noted before cleaning, so a final slash can be put back if CleanPath drops it.
    bool trailing = !target.empty() && target.back() == '/';
    target = corekit::CleanPath(target);
    if (trailing && target.back() != '/') target += '/';
    target += query;
  }
  HeaderMap& h = w.Header();
  // Read before the default type is set below; afterwards the body check would find a type on
  // every GET.
  bool hadType = h.Has("Content-Type");
  h.Set("Location", HexEscapeNonASCII(target));
  if (!hadType && (r.Method == "GET" || r.Method == "HEAD")) h.Set("Content-Type", "text/html; charset=utf-8");
  w.WriteHeader(code);
  if (!hadType && r.Method == "GET") {
    w.Write("<a href=\"" + HtmlEscape(target) + "\">" + StatusText(code) + "</a>.\n\n");
  }
}

}  // namespace httpserver
