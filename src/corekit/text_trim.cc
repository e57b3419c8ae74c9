/*
 * Builds trimmed, cut, squeezed or padded copies of a text; the results own their bytes. Both
 * padding functions take their fill from PadFor and differ in the side they put it on.
 */
#include "corekit/text_trim.h"

#include "corekit/utf8.h"

namespace corekit {
namespace {

// The fill that brings text to width bytes; empty when nothing is missing.
std::string PadFor(std::string_view text, int64_t width, std::string_view fill) {
  // Signed arithmetic lets a text longer than width give a negative number instead of wrapping
  // around.
  int64_t missing = width - static_cast<int64_t>(text.size());
  if (missing <= 0) return {};
  // An empty fill would never let the loop below end.
  if (fill.empty()) fill = " ";
  std::string pad;
  pad.reserve(missing);
  while (static_cast<int64_t>(pad.size()) < missing) pad += fill;
  // Cuts the surplus of the last repetition: 3 missing bytes with "ab" go from "abab" to "aba".
  pad.resize(missing);
  return pad;
}

}  // namespace

std::string Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \r\n\t";
  size_t b = text.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(kBlanks);
  return std::string(text.substr(b, e - b + 1));
}

std::pair<std::string, bool> CheckTrimPrefix(std::string_view text, std::string_view prefix) {
  if (text.starts_with(prefix)) return {std::string(text.substr(prefix.size())), true};
  return {std::string(text), false};
}

std::string CheckAddSuffix(std::string_view text, std::string_view suffix) {
  std::string out(text);
  if (!text.ends_with(suffix)) out += suffix;
  return out;
}

std::string CheckTrimQuoteChr(std::string_view text, char quote) {
  // The minimum length leaves a bare pair of quotes as it is and keeps a lone quote from matching
  // as both ends.
  if (text.size() > 2 && text.front() == quote && text.back() == quote) {
    return std::string(text.substr(1, text.size() - 2));
  }
  return std::string(text);
}

std::string LeftStr(std::string_view text, int64_t count) {
  size_t i = 0;
  // A count of 0 or less never enters the loop and gives an empty text.
  for (int64_t n = 0; n < count && i < text.size(); n++) i += DecodeRune(text, i).second;
  return std::string(text.substr(0, i));
}

std::string ReplaceMultiSpace2One(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string AddPrefixForWidth(std::string_view text, int64_t width, std::string_view fill) {
  return PadFor(text, width, fill).append(text);
}

std::string AddSuffixForWidth(std::string_view text, int64_t width, std::string_view fill) {
  return std::string(text) + PadFor(text, width, fill);
}

}  // namespace corekit
