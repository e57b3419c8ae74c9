#include "corekit/placeholder.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corekit/text_split.h"

namespace corekit {
namespace {

std::string ReplaceLiteral(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos)).append(to);
  }
  return out.append(text.substr(pos));
}

// Names resolved so far in one call, with their latest values.
class Expansions {
 public:
  Expansions(std::string_view left, std::string_view right) : left_(left), right_(right) {}

  void Record(const std::string& name, const std::string& value) { values_[name] = value; }

  // Whether the placeholders of value lead back to name through the values
  // resolved so far.
  bool LeadsTo(const std::string& value, const std::string& name) const {
    std::unordered_set<std::string> visited;
    std::vector<const std::string*> pending{&value};
    while (!pending.empty()) {
      const std::string* v = pending.back();
      pending.pop_back();
      for (int64_t k = 0;; k++) {
        std::string ref = GetBetween(*v, left_, right_, k);
        if (ref.empty()) break;
        if (ref == name) return true;
        auto it = values_.find(ref);
        if (it != values_.end() && visited.insert(ref).second) pending.push_back(&it->second);
      }
    }
    return false;
  }

 private:
  std::string_view left_, right_;
  std::unordered_map<std::string, std::string> values_;
};

}  // namespace

std::string ReplacePlaceholder(std::string_view text, std::string_view left, std::string_view right,
                               const PlaceholderResolver& resolve) {
  std::string out(text);
  Expansions expansions(left, right);
  int64_t index = 0;
  for (int done = 0; done < kMaxPlaceholderSubstitutions;) {
    std::string name = GetBetween(out, left, right, index);
    if (name.empty()) break;
    auto [value, found] = resolve(name);
    if (!found || expansions.LeadsTo(value, name)) {
      index++;
      continue;
    }
    expansions.Record(name, value);
    std::string key;
    key.append(left).append(name).append(right);
    out = ReplaceLiteral(out, key, value);
    done++;
  }
  return out;
}

}  // namespace corekit
