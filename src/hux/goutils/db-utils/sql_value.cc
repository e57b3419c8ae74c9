/*
 * Turns a column value held in a std::any into the type a caller asks for. Each conversion first
 * runs Classify, which tries the stored type against a fixed list and returns a Kind with the
 * content widened into one field per family, and then picks its result by that Kind. A NULL gives
 * the caller's default, or an empty string from AsBytes. AsBool, AsInt64 and AsFloat64 pass a kind
 * they have no case for to Unknown. Text is viewed, not copied, so a Classified must not outlive
 * the value it was made from.
 */
#include "hux/goutils/db-utils/sql_value.h"

#include <cstdio>
#include <typeinfo>
#include <vector>

#include "corekit/any_convert.h"
#include "corekit/bytes.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"

namespace db_utils {
namespace {

enum class Kind { kNone, kBytes, kText, kSigned, kUnsigned, kFloat, kBool, kTime, kOther };

// Classify fills the numeric kinds with positional brace lists, so reordering these fields would
// silently put values in the wrong place. The field that matches kind holds the value and the rest
// stay zero. type stays empty for NULL, bytes and text, which the callers of Unknown handle before
// they get there.
struct Classified {
  Kind kind = Kind::kOther;
  std::string_view text;  // bytes and text
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  bool b = false;
  const char* type = "";
};

// std::any_cast matches the exact stored type and never converts: an int32_t is not found when
// asked for as int64_t. That is why Classify needs a branch for each width. On a miss out is left
// as it was.
template <class T>
bool Take(const std::any& v, T& out) {
  if (const T* p = std::any_cast<T>(&v)) {
    out = *p;
    return true;
  }
  return false;
}

Classified Classify(const std::any& v) {
  Classified c;
  if (!v.has_value()) {
    c.kind = Kind::kNone;
    return c;
  }
  if (auto* b = std::any_cast<corekit::Bytes>(&v)) {
    c.kind = Kind::kBytes;
    c.text = b->view();
  } else if (auto* vb = std::any_cast<std::vector<uint8_t>>(&v)) {
    c.kind = Kind::kBytes;
    c.text = std::string_view(reinterpret_cast<const char*>(vb->data()), vb->size());
  } else if (auto* s = std::any_cast<std::string>(&v)) {
    c.kind = Kind::kText;
    c.text = *s;
  } else if (int64_t i; Take(v, i)) {
    c = {Kind::kSigned, {}, i, 0, 0, false, "int64"};
  } else if (int32_t i32; Take(v, i32)) {
    c = {Kind::kSigned, {}, i32, 0, 0, false, "int32"};
  } else if (int16_t i16; Take(v, i16)) {
    c = {Kind::kSigned, {}, i16, 0, 0, false, "int16"};
  } else if (int8_t i8; Take(v, i8)) {
    // The narrow widths are widened here so that the conversions need a single signed case:
    // int8_t{-5} becomes i = -5 with type "int8".
    c = {Kind::kSigned, {}, i8, 0, 0, false, "int8"};
  } else if (long long ll; Take(v, ll)) {
    // Where int64_t is long, long long is still a distinct type that the int64_t branch does not
    // match. Where the two are the same type, that earlier branch takes the value first.
    c = {Kind::kSigned, {}, static_cast<int64_t>(ll), 0, 0, false, "int"};
  } else if (uint64_t u; Take(v, u)) {
    c = {Kind::kUnsigned, {}, 0, u, 0, false, "uint64"};
  } else if (uint32_t u32; Take(v, u32)) {
    c = {Kind::kUnsigned, {}, 0, u32, 0, false, "uint32"};
  } else if (uint16_t u16; Take(v, u16)) {
    c = {Kind::kUnsigned, {}, 0, u16, 0, false, "uint16"};
  } else if (uint8_t u8; Take(v, u8)) {
    c = {Kind::kUnsigned, {}, 0, u8, 0, false, "uint8"};
  } else if (double d; Take(v, d)) {
    c = {Kind::kFloat, {}, 0, 0, d, false, "float64"};
  } else if (float f; Take(v, f)) {
    c = {Kind::kFloat, {}, 0, 0, f, false, "float32"};
  } else if (bool b; Take(v, b)) {
    c = {Kind::kBool, {}, 0, 0, 0, b, "bool"};
  } else if (v.type() == typeid(corekit::Time)) {
    // The time stays in the any; TimeOf fetches it from there when a conversion needs it.
    c.kind = Kind::kTime;
    c.type = "time.Time";
  } else {
    // The name is spelled as the implementation spells it. It has static storage, so keeping the
    // bare pointer is fine after v is gone.
    c.type = v.type().name();
  }
  return c;
}

bool IsBitByte(const Classified& c) { return c.kind == Kind::kBytes && c.text.size() == 1 && c.text[0] <= 1; }

// The text is written without a line end, and the tests compare it letter by letter, so its
// spelling is part of the behaviour.
template <class T>
T Unknown(const Classified& c, T def) {
  std::fprintf(stderr, "UNKONW:%s", c.type);
  return def;
}

// Call it for Kind::kTime alone: for another stored type the any_cast gives null and this
// dereferences it. The reference points into v.
const corekit::Time& TimeOf(const std::any& v) { return *std::any_cast<corekit::Time>(&v); }

}  // namespace

std::any SqlValue::AsVar(const std::any& def) const {
  const Classified c = Classify(Value);
  if (c.kind == Kind::kNone) return def;
  if (IsBitByte(c)) return c.text[0] == 1;
  if (c.kind == Kind::kBytes) return std::string(c.text);
  // The stored type is kept, so an int32_t comes back as int32_t and the caller must cast to
  // exactly that.
  return Value;
}

std::string SqlValue::AsString(std::string_view def) const {
  const Classified c = Classify(Value);
  switch (c.kind) {
    case Kind::kNone: return std::string(def);
    case Kind::kBytes:
      if (IsBitByte(c)) return c.text[0] == 1 ? "true" : "false";
      return std::string(c.text);
    case Kind::kText: return std::string(c.text);
    case Kind::kSigned: return std::to_string(c.i);
    case Kind::kUnsigned: return std::to_string(c.u);
    case Kind::kFloat: return corekit::FormatFloatShortest(c.f);
    case Kind::kBool: return c.b ? "true" : "false";
    case Kind::kTime: return TimeOf(Value).String();
    // Reached by kOther alone, since the cases above take the other kinds.
    default: return corekit::FormatValue(Value);
  }
}

bool SqlValue::AsBool(bool def) const {
  const Classified c = Classify(Value);
  switch (c.kind) {
    case Kind::kNone: return def;
    case Kind::kBytes:
      if (IsBitByte(c)) return c.text[0] == 1;
      return corekit::TryStrToBool(c.text, def);
    case Kind::kText: return corekit::TryStrToBool(c.text, def);
    case Kind::kSigned: return c.i != 0 && c.i != -1;
    case Kind::kUnsigned: return c.u != 0;
    case Kind::kTime: return TimeOf(Value).IsZero();
    default: return Unknown(c, def);
  }
}

int64_t SqlValue::AsInt64(int64_t def) const {
  const Classified c = Classify(Value);
  switch (c.kind) {
    case Kind::kNone: return def;
    case Kind::kBytes:
    case Kind::kText: {
      if (auto v = corekit::ParseInt64(c.text, 10)) return *v;
      utils::AppLogger().Err(corekit::Sprintf("strconv.ParseInt: parsing %q: invalid syntax", c.text));
      return def;
    }
    case Kind::kSigned: return c.i;
    case Kind::kTime: return TimeOf(Value).UnixNano();
    default: return Unknown(c, def);
  }
}

double SqlValue::AsFloat64(double def) const {
  const Classified c = Classify(Value);
  switch (c.kind) {
    case Kind::kNone: return def;
    case Kind::kBytes: return corekit::ParseFloat64(c.text).value_or(def);
    case Kind::kText: {
      if (auto v = corekit::ParseFloat64(c.text)) return *v;
      utils::AppLogger().Err(corekit::Sprintf("strconv.ParseFloat: parsing %q: invalid syntax", c.text));
      return def;
    }
    // Beyond 2^53 a double cannot hold each integer: 9007199254740993 becomes 9007199254740992.
    case Kind::kSigned: return static_cast<double>(c.i);
    case Kind::kFloat: return c.f;
    default: return Unknown(c, def);
  }
}

corekit::Time SqlValue::AsDateTime(const corekit::Time& def) const {
  const Classified c = Classify(Value);
  if (c.kind == Kind::kText) return corekit::TryStrToTime(c.text, corekit::Zone::Local(), def);
  if (c.kind == Kind::kTime) return TimeOf(Value);
  return def;
}

// Unlike AsString, this does not read a single byte as a flag: the byte 1 stays that byte instead
// of becoming "true". Numbers also differ in form, as 0.5 gives "0.500000" here.
std::string SqlValue::AsBytes() const {
  const Classified c = Classify(Value);
  if (c.kind == Kind::kNone) return "";
  if (c.kind == Kind::kBytes || c.kind == Kind::kText) return std::string(c.text);
  return corekit::GetStrValue(Value, "");
}

}  // namespace db_utils
