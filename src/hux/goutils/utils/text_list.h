// Separated lists in one text, and lists of texts. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// Receives (index from 0, element); returns true to go on.
using ElementVisitor = std::function<bool(int64_t index, std::string_view element)>;

// Passes each element before a separator (empty ones too) and, unless the
// visitor stopped, a non-empty final element. Returns the number passed,
// the one that stopped the walk included.
int64_t RangeStringSep(std::string_view text, char32_t sep, const ElementVisitor& visitor);

// The same with either of two separators.
int64_t RangeStringSep2(std::string_view text, const ElementVisitor& visitor, char32_t sep1,
                        char32_t sep2);

// Whether element is one of the elements of the separated list.
bool ContainElement(std::string_view list, std::string_view element, char32_t sep);

// The elements of b that are not elements of a, in b's order, joined with
// the separator.
std::string FindNonElement(std::string_view a, std::string_view b, char32_t sep);

// Removes in place every element that passes the test; the others keep
// their order. Returns the list.
std::vector<std::string>& DeleteStrlstEle(std::vector<std::string>& list,
                                          const std::function<bool(const std::string&)>& test);

// The element at index, or def when there is none.
std::string CheckGetStrlist(const std::vector<std::string>& list, int64_t index,
                            std::string_view def);

// The texts joined with the separator, or "" when any of them is empty.
std::string JoinIfNoEmpty(std::string_view sep, const std::vector<std::string>& texts);

// Index of the first element equal to text, or -1.
int64_t StrIndex(std::string_view text, const std::vector<std::string>& list);

// Whether value equals one of values.
template <class T, class... U>
bool CheckGetValInlst(const T& value, const U&... values) {
  return ((value == values) || ...);
}

}  // namespace utils
