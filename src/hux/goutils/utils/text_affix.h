// Trimming, prefixes and suffixes, and small pickers over texts (UTF-8).
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace utils {

// The text without blanks, CR, LF and tabs at both ends.
std::string Trim(std::string_view text);

// The first n characters (all when the text has fewer).
std::string LeftStr(std::string_view text, int64_t n);

std::string CheckAddPrefix(std::string_view text, std::string_view prefix);
std::string CheckAddSuffix(std::string_view text, std::string_view suffix);

// (text without the prefix, true) when it starts with it, else (text, false).
std::pair<std::string, bool> CheckTrimPrefix(std::string_view text, std::string_view prefix);
std::pair<std::string, bool> CheckTrimSuffix(std::string_view text, std::string_view suffix);

// (the text between the marks, true) when the text is longer than both
// marks together and is enclosed by them; else (text, false).
std::pair<std::string, bool> CheckTrimQuoteString(std::string_view text, std::string_view left,
                                                   std::string_view right);

// head + text, or the empty text when text is empty.
std::string CombineIfNotEmpty(std::string_view head, std::string_view text);

// Every run of blanks (" " only) becomes one blank.
std::string ReplaceMultiSpace2One(std::string_view text);

// "0x" and the address in lower-case hexadecimal: a key unique while the
// object lives.
std::string ObjectHexAddr(const void* object);

}  // namespace utils
