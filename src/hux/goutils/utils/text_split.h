// Splitting and cutting texts (UTF-8). Thread-safe (no state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/text_split.h"

namespace utils {

// Split2Str(text, sep): (part before the first separator, rest); (text, "")
// without separator. Split3Str: the first three parts of a split into at
// most three; missing parts are empty, the third keeps further separators.
using corekit::Split2Str;
using corekit::Split3Str;

// GetBetween(text, left, right, k): the text between the k-th (from 0) pair
// of marks, or "".
using corekit::GetBetween;

// (number part, unit part) of a quantity such as "12.5km" or "3 天"; a
// text of number characters only gives two empty texts.
std::pair<std::string, std::string> SplitQuantifiersUnits(std::string_view text);

using RuneTest = std::function<bool(char32_t)>;

// (head, rest) cut at the first character that passes the test; with
// include the character ends the head, else it starts the rest. Gives
// ("", text) when no character passes.
std::pair<std::string, std::string> CutPrefixFunc(std::string_view text, bool include,
                                                  const RuneTest& test);

// The same at the passing character number n (0 = the first).
std::pair<std::string, std::string> CutNPrefixFunc(std::string_view text, int64_t n, bool include,
                                                   const RuneTest& test);

// CutNPrefixFunc at the n-th occurrence of the character.
std::pair<std::string, std::string> CutPrefixByRune(std::string_view text, int64_t n, bool include,
                                                    char32_t rune);

// (whether the k-th pair exists, the text between its marks).
std::pair<bool, std::string> GetBetweenEx(std::string_view text, std::string_view left,
                                          std::string_view right, int64_t k);

}  // namespace utils
