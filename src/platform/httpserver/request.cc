/*
 * Splits request targets into decoded and raw parts, and hands out a request's body. Both body
 * readers drain the bytes held in body_ before they ask source_, so the two can be mixed without
 * losing or repeating data.
 */
#include "platform/httpserver/request.h"

namespace httpserver {

std::string RequestURL::EscapedPath() const {
  if (!RawPath.empty()) {
    auto decoded = UnescapePath(RawPath);
    // For "/a%2Fb" the raw form survives while Path is "/a/b"; once a handler changes Path, the
    // stale raw form is passed over.
    if (decoded && *decoded == Path) return RawPath;
  }
  return EscapePath(Path);
}

bool ParseRequestTarget(std::string_view target, RequestURL* url, std::string* host) {
  std::string_view rest = target;
  size_t scheme = rest.find("://");
  if (!rest.empty() && rest[0] != '/' && scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    size_t slash = rest.find_first_of("/?");
    if (host) *host = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  size_t q = rest.find('?');
  std::string_view path = rest.substr(0, q);
  auto decoded = UnescapePath(path);
  if (!decoded) return false;
  url->Path = std::move(*decoded);
  url->RawPath = std::string(path);
  url->RawQuery = q == std::string_view::npos ? std::string() : std::string(rest.substr(q + 1));
  return true;
}

std::pair<std::string, corekit::Error> Request::ReadBody() {
  std::string out = std::move(body_);
  body_.clear();
  if (!source_) return {std::move(out), corekit::Error()};
  std::string chunk;
  while (true) {
    // An error comes with the bytes gathered before it.
    if (auto err = source_->Next(&chunk)) return {std::move(out), err};
    if (chunk.empty()) return {std::move(out), corekit::Error()};
    out += chunk;
  }
}

corekit::Error Request::ReadBodySome(std::string* chunk) {
  if (!body_.empty()) {
    chunk->swap(body_);
    body_.clear();
    return {};
  }
  chunk->clear();
  return source_ ? source_->Next(chunk) : corekit::Error();
}

Request NewRequest(std::string_view method, std::string_view target, std::string body) {
  Request r;
  r.Method = std::string(method);
  r.RequestURI = std::string(target);
  r.Host = "localhost";
  // Host stays "localhost" unless the target is absolute.
  if (!ParseRequestTarget(target, &r.URL, &r.Host)) r.URL.Path = r.URL.RawPath = std::string(target);
  r.RemoteAddr = "192.0.2.1:1234";
  r.ContentLength = static_cast<int64_t>(body.size());
  r.SetBody(std::move(body));
  return r;
}

}  // namespace httpserver
