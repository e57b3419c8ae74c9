// Trimming, prefixes and suffixes, and small pickers over texts (UTF-8).
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/hex.h"
#include "corekit/text_trim.h"

namespace utils {

// Trim: the text without blanks, CR, LF and tabs at both ends.
using corekit::Trim;

// LeftStr(text, n): the first n characters (all when the text has fewer).
using corekit::LeftStr;

// CheckAddSuffix(text, suffix); CheckTrimPrefix(text, prefix) gives (text
// without the prefix, true) when it starts with it, else (text, false).
using corekit::CheckAddSuffix;
using corekit::CheckTrimPrefix;

// ReplaceMultiSpace2One: every run of blanks (" " only) becomes one blank.
using corekit::ReplaceMultiSpace2One;

// ObjectHexAddr(object): "0x" and the address in lower-case hexadecimal, a
// key unique while the object lives.
using corekit::ObjectHexAddr;

std::string CheckAddPrefix(std::string_view text, std::string_view prefix);

// (text without the suffix, true) when it ends with it, else (text, false).
std::pair<std::string, bool> CheckTrimSuffix(std::string_view text, std::string_view suffix);

// (the text between the marks, true) when the text is longer than both
// marks together and is enclosed by them; else (text, false).
std::pair<std::string, bool> CheckTrimQuoteString(std::string_view text, std::string_view left,
                                                   std::string_view right);

// head + text, or the empty text when text is empty.
std::string CombineIfNotEmpty(std::string_view head, std::string_view text);

}  // namespace utils
