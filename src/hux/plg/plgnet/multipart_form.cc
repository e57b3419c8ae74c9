#include "hux/plg/plgnet/multipart_form.h"

#include <algorithm>
#include <map>
#include <optional>

#include "corekit/text_trim.h"

namespace plgnet {
namespace {

// Parameter names and the disposition word compare without case.
std::string lower(std::string_view v) {
  std::string out = corekit::Trim(v);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The parameters of a header value ("form-data; name=\"a\"; filename=b"),
// names in lower case; the first word is returned as the key "".
std::map<std::string, std::string> headerParams(std::string_view v) {
  std::map<std::string, std::string> out;
  size_t semi = v.find(';');
  out[""] = lower(v.substr(0, semi));
  while (semi != std::string_view::npos) {
    v.remove_prefix(semi + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    size_t eq = v.find('=');
    if (eq == std::string_view::npos) break;
    std::string name = lower(v.substr(0, eq));
    v.remove_prefix(eq + 1);
    std::string value;
    if (!v.empty() && v.front() == '"') {
      size_t i = 1;
      for (; i < v.size() && v[i] != '"'; i++) {
        if (v[i] == '\\' && i + 1 < v.size()) i++;
        value += v[i];
      }
      v.remove_prefix(i < v.size() ? i + 1 : i);
      semi = v.find(';');
    } else {
      semi = v.find(';');
      value = corekit::Trim(v.substr(0, semi));
    }
    out.emplace(std::move(name), std::move(value));
  }
  return out;
}

// Header lines up to the empty line; none when a line is malformed.
std::optional<httpserver::HeaderMap> partHeader(std::string_view block) {
  httpserver::HeaderMap h;
  while (!block.empty()) {
    size_t eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    h.Add(corekit::Trim(line.substr(0, colon)), corekit::Trim(line.substr(colon + 1)));
    if (eol == std::string_view::npos) break;
    block.remove_prefix(eol + 2);
  }
  return h;
}

// Where a part's head may end at the latest; a longer one is refused so
// that a head without end cannot fill memory.
constexpr size_t kMaxPartHeader = 64 << 10;
// Blanks allowed after a boundary before its line end.
constexpr size_t kMaxPadding = 1024;

enum class Match { kFound, kNeedMore, kNone };

// The first delimiter in view that is followed by "--" or by blanks and a
// line end (one followed by other text is part content), or the first
// place where more bytes must decide.
Match findDelimiter(std::string_view view, std::string_view delim, size_t* at) {
  for (size_t pos = view.find(delim); pos != std::string_view::npos; pos = view.find(delim, pos + 1)) {
    *at = pos;
    std::string_view after = view.substr(pos + delim.size());
    if (after.starts_with("--")) return Match::kFound;
    if (after == "-") return Match::kNeedMore;
    size_t blanks = after.find_first_not_of(" \t");
    if (blanks == std::string_view::npos) {
      if (after.size() <= kMaxPadding) return Match::kNeedMore;
      continue;
    }
    std::string_view rest = after.substr(blanks);
    if (rest.starts_with("\r\n")) return Match::kFound;
    if (rest == "\r") return Match::kNeedMore;
  }
  return Match::kNone;
}

}  // namespace

corekit::Error MultipartReader::Start(std::string_view contentType) {
  auto ct = headerParams(contentType);
  if (ct[""] != "multipart/form-data") return corekit::NewError("request Content-Type isn't multipart/form-data");
  const std::string boundary = ct["boundary"];
  if (boundary.empty() || boundary.size() > 70) return corekit::NewError("no multipart boundary param in Content-Type");
  dash_ = "--" + boundary;
  delim_ = "\r\n" + dash_;
  return {};
}

corekit::Error MultipartReader::Feed(std::string_view data) {
  if (state_ == State::kDone) return {};  // the epilogue
  buf_.append(data);
  bool progressed = true;
  corekit::Error err;
  while (progressed && state_ != State::kDone && !err) {
    progressed = false;
    err = step(&progressed);
  }
  buf_.erase(0, at_);
  at_ = 0;
  return err;
}

corekit::Error MultipartReader::Finish() {
  switch (state_) {
    case State::kDone: return {};
    case State::kPreamble: return corekit::NewError("multipart: no opening boundary");
    case State::kBoundaryLine: return corekit::NewError("multipart: malformed boundary line");
    case State::kHeader: return corekit::NewError("multipart: unexpected end of part header");
    case State::kContent: break;
  }
  return corekit::NewError("multipart: unexpected end of body");
}

corekit::Error MultipartReader::step(bool* progressed) {
  std::string_view view = std::string_view(buf_).substr(at_);
  switch (state_) {
    case State::kPreamble: {
      // The body may open with the boundary itself, else after a preamble.
      if (!begun_) {
        if (view.size() < dash_.size() && std::string_view(dash_).starts_with(view)) return {};
        begun_ = true;
        if (view.starts_with(dash_)) {
          at_ += dash_.size();
          state_ = State::kBoundaryLine;
          *progressed = true;
          return {};
        }
      }
      size_t pos = 0;
      Match m = findDelimiter(view, delim_, &pos);
      if (m == Match::kFound) {
        at_ += pos + delim_.size();
        state_ = State::kBoundaryLine;
        *progressed = true;
      } else {
        at_ += m == Match::kNeedMore ? pos : view.size() - std::min(view.size(), delim_.size() - 1);
      }
      return {};
    }
    case State::kBoundaryLine: {
      if (view.starts_with("--")) {
        state_ = State::kDone;
        *progressed = true;
        return {};
      }
      if (view == "-") return {};
      size_t eol = view.find("\r\n");
      std::string_view line = view.substr(0, eol);
      if (eol == std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      if (line.find_first_not_of(" \t") != std::string_view::npos) {
        return corekit::NewError("multipart: malformed boundary line");
      }
      if (eol == std::string_view::npos) {
        return view.size() > kMaxPadding ? corekit::NewError("multipart: malformed boundary line") : corekit::Error();
      }
      at_ += eol + 2;
      state_ = State::kHeader;
      *progressed = true;
      return {};
    }
    case State::kHeader: {
      size_t headEnd = view.starts_with("\r\n") ? 0 : view.find("\r\n\r\n");
      if (headEnd == std::string_view::npos) {
        return view.size() > kMaxPartHeader ? corekit::NewError("multipart: part header too large")
                                            : corekit::Error();
      }
      auto header = partHeader(view.substr(0, headEnd));
      if (!header) return corekit::NewError("multipart: malformed part header");
      at_ += headEnd == 0 ? 2 : headEnd + 4;
      state_ = State::kContent;
      *progressed = true;
      auto disp = headerParams(header->Get("Content-Disposition"));
      inPart_ = disp[""] == "form-data" && !disp["name"].empty();
      if (!inPart_) return {};
      PartHead part{disp["name"], false, "", *header};
      if (auto file = disp.find("filename"); file != disp.end()) {
        part.HasFileName = true;
        part.FileName = file->second;
      }
      return sink_.PartBegin(part);
    }
    case State::kContent:
      return content(progressed);
    case State::kDone:
      return {};
  }
  return {};
}

corekit::Error MultipartReader::content(bool* progressed) {
  std::string_view view = std::string_view(buf_).substr(at_);
  size_t pos = 0;
  Match m = findDelimiter(view, delim_, &pos);
  // Without a delimiter, the bytes that could start one stay for the next piece.
  size_t take = m == Match::kNone ? view.size() - std::min(view.size(), delim_.size() - 1) : pos;
  if (inPart_ && take > 0) {
    if (auto err = sink_.PartData(view.substr(0, take))) return err;
  }
  at_ += take;
  if (m != Match::kFound) return {};
  at_ += delim_.size();
  state_ = State::kBoundaryLine;
  *progressed = true;
  if (!inPart_) return {};
  inPart_ = false;
  return sink_.PartEnd();
}

}  // namespace plgnet
