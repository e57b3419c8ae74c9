/*
 * Replaces regular-expression matches by an expanded template. ReplaceReg and ReplaceAll differ in
 * how they compile the pattern and in what they return when that fails; both then hand over to
 * ReplaceMatches, which walks the matches and calls Expand for those it replaces. Expand reads
 * references with TemplateRef and resolves them with GroupByName. The groups are views into the
 * text, so it has to stay alive and unmoved during the walk.
 */
#include "corekit/text_regex.h"

#include <re2/re2.h>

#include <vector>

#include "corekit/immortal.h"
#include "corekit/utf8.h"

namespace corekit {
namespace {

using Groups = std::vector<re2::StringPiece>;

// The group text a template name refers to; empty when there is none.
re2::StringPiece GroupByName(const RE2& re, const Groups& groups, std::string_view name) {
  int num = 0;
  for (char c : name) {
    // The limit is tested before the multiplication, so num stays at most 999999999 and fits an
    // int; a longer number is looked up as a name.
    if (c < '0' || c > '9' || num >= 100000000) {
      num = -1;
      break;
    }
    num = num * 10 + (c - '0');
  }
  if (name.size() > 1 && name[0] == '0') num = -1;
  if (num < 0) {
    const auto& named = re.NamedCapturingGroups();
    auto it = named.find(std::string(name));
    num = it == named.end() ? -1 : it->second;
  }
  if (num < 0 || num >= static_cast<int>(groups.size())) return {};
  return groups[num];
}

// Length of the "$name" / "${name}" reference at the start of s (after the
// "$"), with the name; 0 when s starts no reference.
std::pair<size_t, std::string_view> TemplateRef(std::string_view s) {
  static const RE2& kName = corekit::Immortal<RE2>("[\\p{L}\\p{Nd}_]+");
  bool brace = !s.empty() && s[0] == '{';
  re2::StringPiece name;
  size_t from = brace ? 1 : 0;
  if (!kName.Match(s, from, s.size(), RE2::ANCHOR_START, &name, 1)) return {0, {}};
  size_t end = from + name.size();
  if (brace) {
    if (end >= s.size() || s[end] != '}') return {0, {}};
    end++;
  }
  return {end, std::string_view(name.data(), name.size())};
}

void Expand(std::string& out, std::string_view tmpl, const RE2& re, const Groups& groups) {
  for (;;) {
    size_t d = tmpl.find('$');
    out.append(tmpl.substr(0, d));
    if (d == std::string_view::npos) return;
    tmpl.remove_prefix(d + 1);
    if (!tmpl.empty() && tmpl[0] == '$') {
      out += '$';
      tmpl.remove_prefix(1);
      continue;
    }
    auto [len, name] = TemplateRef(tmpl);
    if (len == 0) {
      out += '$';
      continue;
    }
    auto group = GroupByName(re, groups, name);
    out.append(group.data(), group.size());
    tmpl.remove_prefix(len);
  }
}

// Replaces the non-overlapping matches left to right; an empty match right
// behind the previous match is not replaced.
std::string ReplaceMatches(std::string_view text, const RE2& re, std::string_view repl) {
  if (text.data() == nullptr) text = "";
  Groups groups(re.NumberOfCapturingGroups() + 1);
  std::string out;
  size_t last_end = 0;
  for (size_t pos = 0; pos <= text.size();) {
    // The whole text is passed with a start position, so ^ still means the start of the text:
    // "aaa" with ^a gives "baa".
    if (!re.Match(text, pos, text.size(), RE2::UNANCHORED, groups.data(), groups.size())) break;
    size_t start = groups[0].data() - text.data();
    size_t end = start + groups[0].size();
    out.append(text.substr(last_end, start - last_end));
    // For "baaa" and a* the empty match at 0 counts, then 1..4 does, and the empty one at 4 fails
    // end > last_end, which gives "-b-".
    if (end > last_end || start == 0) Expand(out, repl, re, groups);
    last_end = end;
    // Stepping by a whole character keeps an empty match from falling inside a multi-byte one; at
    // the end of the text the 1 ends the loop.
    size_t width = pos < text.size() ? DecodeRune(text, pos).second : 1;
    pos = pos + width > end ? pos + width : end;
  }
  out.append(text.substr(last_end));
  return out;
}

}  // namespace

std::pair<std::string, Error> ReplaceReg(std::string_view text, std::string_view expr,
                                         std::string_view repl) {
  RE2::Options opts;
  opts.set_log_errors(false);
  RE2 re(expr, opts);
  if (!re.ok()) return {std::string(), NewError(re.error())};
  return {ReplaceMatches(text, re, repl), Error()};
}

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view repl) {
  RE2::Options opts;
  opts.set_log_errors(false);
  opts.set_literal(true);
  opts.set_case_sensitive(false);
  RE2 re(search, opts);
  if (!re.ok()) return std::string(text);
  return ReplaceMatches(text, re, repl);
}

}  // namespace corekit
