#include "corekit/json_builder_core.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "corekit/format.h"
#include "corekit/text_filter.h"
#include "corekit/time.h"
#include "corekit/time_text.h"

namespace corekit::json_detail {
namespace {

std::optional<std::string_view> TextOf(const std::any& v) {
  if (const auto* s = std::any_cast<std::string>(&v)) return *s;
  if (const auto* s = std::any_cast<std::string_view>(&v)) return *s;
  if (const auto* s = std::any_cast<const char*>(&v)) return *s ? std::string_view(*s) : std::string_view();
  if (const auto* s = std::any_cast<char*>(&v)) return *s ? std::string_view(*s) : std::string_view();
  return std::nullopt;
}

template <class T, class... Rest>
std::optional<std::string> IntegerText(const std::any& v) {
  if (const auto* p = std::any_cast<T>(&v)) return std::to_string(*p);
  if constexpr (sizeof...(Rest) > 0) {
    return IntegerText<Rest...>(v);
  } else {
    return std::nullopt;
  }
}

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  out.append(text);
  out.push_back('"');
  return out;
}

}  // namespace

std::string ToJSONValString(const std::any& v) {
  if (!v.has_value()) return "null";
  if (auto n = IntegerText<int64_t, uint64_t, int32_t, uint32_t, int16_t, uint16_t, signed char, unsigned char,
                           long long, unsigned long long>(v)) {
    return *n;
  }
  if (const auto* d = std::any_cast<double>(&v)) return Sprintf("%f", *d);
  if (const auto* f = std::any_cast<float>(&v)) return Sprintf("%f", static_cast<double>(*f));
  if (auto text = TextOf(v)) return Quoted(EscapeJsonStrSimple(*text));
  if (const auto* t = std::any_cast<Time>(&v)) return t->IsZero() ? "\"\"" : Quoted(DateTimeString(*t));
  if (const auto* b = std::any_cast<bool>(&v)) return *b ? "true" : "false";
  return Quoted(FormatValue(v));
}

void AppendMember(std::string& out, std::string_view key, const std::any& v) {
  out.push_back('"');
  out.append(key);
  out.append("\":");
  out.append(ToJSONValString(v));
}

void AppendMembers(std::string& out, const Args& kvs) {
  if (kvs.size() % 2 != 0) throw std::logic_error("kv Pairs 长度必须是双数");
  bool first = true;
  for (size_t i = 0; i < kvs.size(); i += 2) {
    const auto key = TextOf(kvs[i]);
    if (!key) continue;
    if (!first) out.push_back(',');
    first = false;
    AppendMember(out, *key, kvs[i + 1]);
  }
}

}  // namespace corekit::json_detail
