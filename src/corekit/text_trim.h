// Trimming, affixes, padding and cutting of texts. Lengths and widths are in
// bytes unless characters are named. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace corekit {

// The text without blanks, CR, LF and tabs at both ends.
std::string Trim(std::string_view text);

// (text without prefix, true) when text begins with prefix, else (text, false).
std::pair<std::string, bool> CheckTrimPrefix(std::string_view text, std::string_view prefix);

// text with suffix appended unless it already ends with it.
std::string CheckAddSuffix(std::string_view text, std::string_view suffix);

// text without its first and last byte when it is longer than 2 bytes and
// both are quote; else text.
std::string CheckTrimQuoteChr(std::string_view text, char quote);

// The first count characters (all when fewer); a byte that is not valid
// UTF-8 counts as one character and is kept as it is.
std::string LeftStr(std::string_view text, int64_t count);

// Every run of blanks (0x20 only) becomes one blank.
std::string ReplaceMultiSpace2One(std::string_view text);

// Pads text to width bytes with fill repeated (and cut) before / after it;
// an empty fill means one blank. Texts already width long stay unchanged.
std::string AddPrefixForWidth(std::string_view text, int64_t width, std::string_view fill);
std::string AddSuffixForWidth(std::string_view text, int64_t width, std::string_view fill);

}  // namespace corekit
