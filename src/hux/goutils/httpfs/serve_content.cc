/*
 * Answers a request for one file: it evaluates the conditional headers, settles the content type,
 * applies the Range header and then writes status and body. The tag checks read the Etag from the
 * reply's own headers, so a caller that has one must set it before ServeContent. Everything that
 * can still change the status comes before WriteHeader; after that a failure can only cut the body
 * short. The file must stand at its start on entry, because a whole reply is copied from the
 * current position.
 */
#include "hux/goutils/httpfs/serve_content.h"

#include <optional>

#include "corekit/format.h"
#include "corekit/random.h"
#include "hux/goutils/httpfs/http_range.h"
#include "platform/httpserver/http_date.h"
#include "platform/httpserver/mime_types.h"
#include "platform/httpserver/sniff.h"

namespace httpfs {
namespace {

using httpserver::Request;
using httpserver::ResponseWriter;

// Blanks and tabs off both ends, as header lists are written.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An unset time and the Unix epoch both count as unknown: no Last-Modified is sent and CompareDate
// gives no answer.
bool IsZeroTime(const corekit::Time& t) { return t.IsZero() || t.Unix() == 0; }

bool IsGetOrHead(const Request& r) { return r.Method == "GET" || r.Method == "HEAD"; }

// The first entity tag of s and what follows it; an empty tag when s does
// not start with one.
std::pair<std::string_view, std::string_view> ScanETag(std::string_view s) {
  s = TrimView(s);
  size_t start = s.substr(0, 2) == "W/" ? 2 : 0;
  // The subtraction cannot wrap, since start is 2 only when s holds at least the two characters
  // "W/".
  if (s.size() - start < 2 || s[start] != '"') return {};
  for (size_t i = start + 1; i < s.size(); i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The tag keeps its quotes and any "W/": W/"a", "b" splits into W/"a" and the rest from the
    // comma on.
    if (c == '"') return {s.substr(0, i + 1), s.substr(i + 1)};
    // Blanks, control characters and DEL make the tag invalid. The unsigned cast matters: bytes
    // from 0x80 up would be negative in a signed char and fail the test.
    if (!(c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80)) return {};
  }
  return {};
}

// A weak tag starts with W, so it fails here even against an identical one.
bool StrongMatch(std::string_view a, std::string_view b) { return a == b && !a.empty() && a[0] == '"'; }

// W/"a" and "a" are equal here, whichever side carries the mark.
bool WeakMatch(std::string_view a, std::string_view b) {
  if (a.substr(0, 2) == "W/") a.remove_prefix(2);
  if (b.substr(0, 2) == "W/") b.remove_prefix(2);
  return a == b;
}

// Walks a list of entity tags: "*" or a tag the match accepts gives hit,
// a list without either gives miss.
template <class Match>
Cond ScanTags(std::string_view list, Cond hit, Cond miss, Match match) {
  // The callers choose what a hit means: for If-Match it is kTrue, for If-None-Match kFalse.
  for (;;) {
    list = TrimView(list);
    if (list.empty()) break;
    if (list[0] == ',') {
      list.remove_prefix(1);
      continue;
    }
    if (list[0] == '*') return hit;
    auto [tag, rest] = ScanETag(list);
    // A malformed entry ends the walk as a miss; tags before it have already been tried.
    if (tag.empty()) break;
    if (match(tag)) return hit;
    list = rest;
  }
  return miss;
}

// Without an Etag on the reply no listed tag can match, but "*" still does.
Cond CheckIfMatch(ResponseWriter& w, const Request& r) {
  std::string im = r.Header.Get("If-Match");
  if (im.empty()) return Cond::kNone;
  std::string etag = w.Header().Get("Etag");
  return ScanTags(im, Cond::kTrue, Cond::kFalse, [&](std::string_view t) { return StrongMatch(t, etag); });
}

Cond CheckIfNoneMatch(ResponseWriter& w, const Request& r) {
  std::string inm = r.Header.Get("If-None-Match");
  if (inm.empty()) return Cond::kNone;
  std::string etag = w.Header().Get("Etag");
  return ScanTags(inm, Cond::kFalse, Cond::kTrue, [&](std::string_view t) { return WeakMatch(t, etag); });
}

// -1, 0, 1 for modtime (at whole seconds) before, at, after the header's
// date; none when the header is absent or unreadable.
std::optional<int> CompareDate(const Request& r, const char* header, const corekit::Time& modtime) {
  std::string v = r.Header.Get(header);
  if (v.empty() || IsZeroTime(modtime)) return std::nullopt;
  auto t = httpserver::ParseHTTPDate(v);
  if (!t) return std::nullopt;
  // Header dates carry whole seconds only. Comparing finer times would make a file look newer than
  // the Last-Modified sent for it.
  int64_t m = modtime.Unix(), d = t->Unix();
  return m < d ? -1 : (m == d ? 0 : 1);
}

Cond CheckIfUnmodifiedSince(const Request& r, const corekit::Time& modtime) {
  auto c = CompareDate(r, "If-Unmodified-Since", modtime);
  if (!c) return Cond::kNone;
  return *c <= 0 ? Cond::kTrue : Cond::kFalse;
}

// kFalse does not refuse the request; it makes the caller forget the range and send the whole
// content.
Cond CheckIfRange(ResponseWriter& w, const Request& r, const corekit::Time& modtime) {
  if (!IsGetOrHead(r)) return Cond::kNone;
  std::string ir = r.Header.Get("If-Range");
  if (ir.empty()) return Cond::kNone;
  auto [tag, rest] = ScanETag(ir);
  // Only a strong match will do, because the client joins the range to bytes it already holds.
  if (!tag.empty()) return StrongMatch(tag, w.Header().Get("Etag")) ? Cond::kTrue : Cond::kFalse;
  if (modtime.IsZero()) return Cond::kFalse;
  auto t = httpserver::ParseHTTPDate(ir);
  // The date must be equal, not merely later: any other time means a different state of the file.
  // An unreadable date counts as a mismatch.
  return t && t->Unix() == modtime.Unix() ? Cond::kTrue : Cond::kFalse;
}

// true when the preconditions answered the request; else *range is the
// Range header still to apply.
bool CheckPreconditions(ResponseWriter& w, const Request& r, const corekit::Time& modtime, std::string* range) {
  // The tag check takes precedence: If-Unmodified-Since is consulted only when If-Match is absent.
  Cond c = CheckIfMatch(w, r);
  if (c == Cond::kNone) c = CheckIfUnmodifiedSince(r, modtime);
  if (c == Cond::kFalse) {
    w.WriteHeader(412);
    return true;
  }
  switch (CheckIfNoneMatch(w, r)) {
    case Cond::kFalse:
      // A reader already holds the current content and gets 304; for other methods a matching tag
      // is a failed precondition.
      if (IsGetOrHead(r)) {
        WriteNotModified(w);
      } else {
        w.WriteHeader(412);
      }
      return true;
    case Cond::kNone:
      if (CheckIfModifiedSince(r, modtime) == Cond::kFalse) {
        WriteNotModified(w);
        return true;
      }
      break;
    // If-None-Match was present and nothing matched, so If-Modified-Since is left unread and the
    // request goes on.
    case Cond::kTrue:
      break;
  }
  *range = r.Header.Get("Range");
  if (!range->empty() && CheckIfRange(w, r, modtime) == Cond::kFalse) range->clear();
  return false;
}

// Only a dot in the last path element counts: "x/y.tar.gz" gives ".gz", "a.d/file" gives nothing.
std::string Extension(const std::string& name) {
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(dot);
}

// Copies n bytes of the file (from where it stands) to the reply.
bool CopyN(ResponseWriter& w, File& f, int64_t n) {
  std::string buf(32 << 10, '\0');
  while (n > 0) {
    // Reads are capped at the bytes still due, so a range ends exactly where it should even with
    // more file behind it.
    auto [got, err] = f.Read(buf.data(), static_cast<size_t>(std::min<int64_t>(n, buf.size())));
    // A file that ends before n bytes also gives false.
    if (err || got <= 0) return false;
    if (w.Write(std::string_view(buf.data(), got)).second) return false;
    n -= got;
  }
  return true;
}

}  // namespace

Cond CheckIfModifiedSince(const Request& r, const corekit::Time& modtime) {
  if (!IsGetOrHead(r)) return Cond::kNone;
  auto c = CompareDate(r, "If-Modified-Since", modtime);
  if (!c) return Cond::kNone;
  // kFalse stands for "not modified since" and leads to 304; a modtime equal to the header's date
  // counts as not modified.
  return *c <= 0 ? Cond::kFalse : Cond::kTrue;
}

void WriteNotModified(ResponseWriter& w) {
  // The headers must be dropped before WriteHeader sends them.
  httpserver::HeaderMap& h = w.Header();
  h.Del("Content-Type");
  h.Del("Content-Length");
  h.Del("Content-Encoding");
  if (!h.Get("Etag").empty()) h.Del("Last-Modified");
  w.WriteHeader(304);
}

void ServeContent(ResponseWriter& w, Request& r, const std::string& name, const corekit::Time& modtime,
                  int64_t size, File& content) {
  // Set before the preconditions run, so that a 304 without an Etag still carries it.
  if (!IsZeroTime(modtime)) w.Header().Set("Last-Modified", httpserver::FormatHTTPDate(modtime));
  std::string rangeHeader;
  if (CheckPreconditions(w, r, modtime, &rangeHeader)) return;

  std::string ctype = w.Header().Get("Content-Type");
  // A type set by the caller wins, even an empty one; ctype keeps it for the part headers of a
  // multipart reply.
  if (!w.Header().Has("Content-Type")) {
    ctype = httpserver::TypeByExtension(Extension(name));
    if (ctype.empty()) {
      std::string head(httpserver::kSniffLen, '\0');
      size_t n = 0;
      // Read may return fewer bytes than asked, so the loop goes on until the sniff buffer is full
      // or the file ends.
      while (n < head.size()) {
        auto [got, err] = content.Read(head.data() + n, head.size() - n);
        if (err || got <= 0) break;
        n += static_cast<size_t>(got);
      }
      ctype = httpserver::DetectContentType(std::string_view(head.data(), n));
      // Sniffing moved the file position; without the rewind the body would lack its first bytes.
      if (content.Seek(0)) return httpserver::WriteError(w, "seeker can't seek", 500);
    }
    w.Header().Set("Content-Type", ctype);
  }

  auto [ranges, err] = ParseRange(rangeHeader, size);
  if (err) {
    if (err == ErrNoOverlap()) w.Header().Set("Content-Range", corekit::Sprintf("bytes */%d", size));
    return httpserver::WriteError(w, err.Error(), 416);
  }
  // Repeated parts add up: "0-99,0-99" of 100 bytes sums to 200.
  if (SumRangesSize(ranges) > size) ranges.clear();  // asked for more than the whole: send the whole

  int code = 200;
  int64_t sendSize = size;
  std::string boundary;
  if (ranges.size() == 1) {
    // Seeking before the headers go out leaves room to answer a failure with 416.
    if (corekit::Error serr = content.Seek(ranges[0].start)) return httpserver::WriteError(w, serr.Error(), 416);
    sendSize = ranges[0].length;
    code = 206;
    w.Header().Set("Content-Range", ranges[0].ContentRange(size));
  } else if (ranges.size() > 1) {
    boundary = corekit::RandHexString(60);
    sendSize = RangesMIMESize(ranges, boundary, ctype, size);
    code = 206;
    // The reply's own type becomes multipart, while ctype still names the file's type for each
    // part.
    w.Header().Set("Content-Type", "multipart/byteranges; boundary=" + boundary);
  }
  w.Header().Set("Accept-Ranges", "bytes");
  if (w.Header().Get("Content-Encoding").empty()) w.Header().Set("Content-Length", std::to_string(sendSize));
  w.WriteHeader(code);
  // HEAD gets the same status and headers as GET, the length included, but no body.
  if (r.Method == "HEAD") return;
  if (ranges.size() <= 1) {
    // The file already stands at the range or at its start. The result is dropped because the
    // status has been sent.
    CopyN(w, content, sendSize);
    return;
  }
  // The parts go straight from the handler's thread: it is not an I/O
  // thread, so no helper thread or pipe is needed. A failure cuts the body.
  for (size_t i = 0; i < ranges.size(); i++) {
    if (w.Write(RangePartHead(boundary, i, ranges[i], ctype, size)).second) return;
    if (content.Seek(ranges[i].start) || !CopyN(w, content, ranges[i].length)) return;
  }
  // Reached only when each part was copied in full, so a cut body lacks the closing boundary.
  w.Write(RangesClose(boundary));
}

}  // namespace httpfs
