#include "hux/plg/plgnet/multipart_form.h"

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

// The next delimiter in body from pos that is followed by "--" or by
// blanks and a line end; one followed by other text is part content.
size_t findDelimiter(std::string_view body, std::string_view delim, size_t pos) {
  for (size_t at = body.find(delim, pos); at != std::string_view::npos; at = body.find(delim, at + 1)) {
    std::string_view after = body.substr(at + delim.size());
    if (after.starts_with("--")) return at;
    size_t blanks = after.find_first_not_of(" \t");
    if (blanks != std::string_view::npos && after.substr(blanks).starts_with("\r\n")) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::pair<MultipartForm, corekit::Error> ParseMultipartForm(std::string_view contentType, std::string_view body) {
  auto ct = headerParams(contentType);
  if (ct[""] != "multipart/form-data") {
    return {{}, corekit::NewError("request Content-Type isn't multipart/form-data")};
  }
  const std::string boundary = ct["boundary"];
  if (boundary.empty() || boundary.size() > 70) {
    return {{}, corekit::NewError("no multipart boundary param in Content-Type")};
  }
  const std::string dash = "--" + boundary;
  const std::string delim = "\r\n" + dash;
  MultipartForm form;
  // The first delimiter may follow a preamble.
  size_t pos = body.starts_with(dash) ? 0 : findDelimiter(body, delim, 0);
  if (pos == std::string_view::npos) return {{}, corekit::NewError("multipart: no opening boundary")};
  pos += body.starts_with(dash) ? dash.size() : delim.size();
  while (true) {
    std::string_view rest = body.substr(pos);
    if (rest.starts_with("--")) return {std::move(form), {}};
    size_t eol = rest.find("\r\n");
    if (eol == std::string_view::npos || !corekit::Trim(rest.substr(0, eol)).empty()) {
      return {{}, corekit::NewError("multipart: malformed boundary line")};
    }
    rest.remove_prefix(eol + 2);
    size_t headEnd = rest.starts_with("\r\n") ? 0 : rest.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return {{}, corekit::NewError("multipart: unexpected end of part header")};
    auto header = partHeader(rest.substr(0, headEnd));
    if (!header) return {{}, corekit::NewError("multipart: malformed part header")};
    rest.remove_prefix(headEnd == 0 ? 2 : headEnd + 4);
    size_t end = findDelimiter(rest, delim, 0);
    if (end == std::string_view::npos) return {{}, corekit::NewError("multipart: unexpected end of body")};
    auto disp = headerParams(header->Get("Content-Disposition"));
    const std::string& name = disp["name"];
    if (disp[""] == "form-data" && !name.empty()) {
      if (auto file = disp.find("filename"); file != disp.end()) {
        form.File[name].push_back(FormFile{file->second, *header, std::string(rest.substr(0, end))});
      } else {
        form.Value[name].emplace_back(rest.substr(0, end));
      }
    }
    pos = body.size() - rest.size() + end + delim.size();
  }
}

}  // namespace plgnet
