// Splitting texts into parts, enclosed texts and merged lists. Thread-safe.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace corekit {

// At most n parts (n > 0) of text cut at sep, the last one holding the rest;
// an empty sep cuts after every character. An empty text is one empty part
// (none for an empty sep).
std::vector<std::string_view> SplitN(std::string_view text, std::string_view sep, int n);

// text cut at the first sep; no sep: (text, "").
std::pair<std::string, std::string> Split2Str(std::string_view text, std::string_view sep);

// text cut at the first two seps; the third part keeps further seps and
// missing parts are empty.
std::tuple<std::string, std::string, std::string> Split3Str(std::string_view text,
                                                            std::string_view sep);

// (number, unit) of a quantity such as "5s" or "1.5 小时"; text made only of
// number characters gives (text, "").
std::pair<std::string, std::string> SplitQuantifiersUnits(std::string_view text);

// The text enclosed by the n-th (from 0) left/right pair, each pair searched
// behind the previous one; empty when there is none.
std::string GetBetween(std::string_view text, std::string_view left, std::string_view right,
                       int64_t n);

namespace internal {
std::vector<std::string> MergeSetList(std::initializer_list<const std::vector<std::string>*> lists);
}  // namespace internal

// One new list of the distinct elements of all lists, in order of first
// occurrence.
template <class... L>
  requires(std::same_as<L, std::vector<std::string>> && ...)
std::vector<std::string> MergeSets(const L&... lists) {
  return internal::MergeSetList({&lists...});
}

}  // namespace corekit
