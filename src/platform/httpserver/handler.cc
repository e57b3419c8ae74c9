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

// Without never, no request of h blocks.
class NonBlockingHandler : public Handler {
 public:
  NonBlockingHandler(std::shared_ptr<Handler> h, std::function<bool(const Request&)> never)
      : h_(std::move(h)), never_(std::move(never)) {}
  void ServeHTTP(ResponseWriter& w, Request& r) override { h_->ServeHTTP(w, r); }
  bool StreamsBody(const Request& r) const override { return h_->StreamsBody(r); }
  bool NeverBlocks(const Request& r) const override { return !never_ || never_(r); }
  bool OpenToOtherSites(const Request& r) const override { return h_->OpenToOtherSites(r); }

 private:
  const std::shared_ptr<Handler> h_;
  const std::function<bool(const Request&)> never_;
};

class OpenHandler : public Handler {
 public:
  OpenHandler(std::shared_ptr<Handler> h, std::function<bool()> open) : h_(std::move(h)), open_(std::move(open)) {}
  void ServeHTTP(ResponseWriter& w, Request& r) override { h_->ServeHTTP(w, r); }
  bool StreamsBody(const Request& r) const override { return h_->StreamsBody(r); }
  bool NeverBlocks(const Request& r) const override { return h_->NeverBlocks(r); }
  bool OpenToOtherSites(const Request&) const override { return open_(); }

 private:
  const std::shared_ptr<Handler> h_;
  const std::function<bool()> open_;
};

// Location values carry no raw bytes above 0x7F or controls.
std::string HexEscapeNonASCII(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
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
  return std::make_shared<NonBlockingHandler>(std::move(h), nullptr);
}

std::shared_ptr<Handler> NonBlockingWhen(std::shared_ptr<Handler> h, std::function<bool(const Request&)> never) {
  return std::make_shared<NonBlockingHandler>(std::move(h), std::move(never));
}

std::shared_ptr<Handler> OpenToOtherSitesWhen(std::shared_ptr<Handler> h, std::function<bool()> open) {
  return std::make_shared<OpenHandler>(std::move(h), std::move(open));
}

std::shared_ptr<Handler> StripPrefix(std::string prefix, std::shared_ptr<Handler> h) {
  if (prefix.empty()) return h;
  return HandlerOf([prefix = std::move(prefix), h = std::move(h)](ResponseWriter& w, Request& r) {
    auto cut = [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0 ? s.substr(prefix.size()) : s; };
    std::string p = cut(r.URL.Path), rp = cut(r.URL.RawPath);
    if (p.size() == r.URL.Path.size() || (!r.URL.RawPath.empty() && rp.size() == r.URL.RawPath.size())) {
      return NotFound(w, r);
    }
    r.URL.Path = std::move(p);
    r.URL.RawPath = std::move(rp);
    h->ServeHTTP(w, r);
  });
}

void WriteError(ResponseWriter& w, std::string_view text, int code) {
  HeaderMap& h = w.Header();
  h.Del("Content-Length");
  h.Set("Content-Type", "text/plain; charset=utf-8");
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
    if (target.empty() || target[0] != '/') target = oldpath.substr(0, oldpath.rfind('/') + 1) + target;
    std::string query;
    if (size_t q = target.find('?'); q != std::string::npos) {
      query = target.substr(q);
      target.resize(q);
    }
    bool trailing = !target.empty() && target.back() == '/';
    target = corekit::CleanPath(target);
    if (trailing && target.back() != '/') target += '/';
    target += query;
  }
  HeaderMap& h = w.Header();
  bool hadType = h.Has("Content-Type");
  h.Set("Location", HexEscapeNonASCII(target));
  if (!hadType && (r.Method == "GET" || r.Method == "HEAD")) h.Set("Content-Type", "text/html; charset=utf-8");
  w.WriteHeader(code);
  if (!hadType && r.Method == "GET") {
    w.Write("<a href=\"" + HtmlEscape(target) + "\">" + StatusText(code) + "</a>.\n\n");
  }
}

}  // namespace httpserver
