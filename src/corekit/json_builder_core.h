// The text rules and operations shared by jsonutil::JSONBuilder and
// utils::JSONBuilder: one JSON literal per value and flat members from
// key/value lists. The free functions keep no state; a builder belongs to
// one thread at a time.
#pragma once

#include <any>
#include <string>
#include <string_view>

#include "corekit/args.h"

namespace corekit::json_detail {

// The JSON text of one value: none as null, integers in decimal, floats
// with six decimals (NaN, +Inf, -Inf), texts quoted and escaped, times as
// "yyyy-mm-dd hh:mi:ss" in their zone ("" for the zero time), flags as
// true / false; anything else its %v text between quotes, unescaped.
std::string ToJSONValString(const std::any& v);

// Appends "key":value; the key is written as it is.
void AppendMember(std::string& out, std::string_view key, const std::any& v);

// Appends the members of a key/value list (key, value, key, value ...)
// joined by commas; pairs whose key is not text are skipped. An odd-length
// list throws std::logic_error before anything is appended.
void AppendMembers(std::string& out, const Args& kvs);

}  // namespace corekit::json_detail

namespace corekit {

// The JSON builder operations over a byte builder Base; Derived is the
// builder type that chaining returns.
template <class Derived, class Base>
class BasicJSONBuilder : public Base {
 public:
  void ObjectBegin() { this->AppendStr("{"); }
  void ObjectEnd() { this->AppendStr("}"); }
  void Spliter() { this->AppendStr(","); }
  // "key":value; the key is not escaped (callers use plain member names).
  Derived& Add(std::string_view key, const std::any& v) {
    std::string member;
    json_detail::AppendMember(member, key, v);
    return append(member);
  }
  // The list's members joined by commas; keys that are not text are
  // skipped; an odd-length list throws std::logic_error
  // "kv Pairs 长度必须是双数" and appends nothing.
  Derived& AddValues(const Args& kvs) {
    std::string members;
    json_detail::AppendMembers(members, kvs);
    return append(members);
  }
  // "{", the members as AddValues writes them, "}".
  Derived& AddObject(const Args& kvs) {
    std::string obj = "{";
    json_detail::AppendMembers(obj, kvs);
    obj.push_back('}');
    return append(obj);
  }

 protected:
  Derived& append(std::string_view text) {
    this->AppendStr(text);
    return static_cast<Derived&>(*this);
  }
};

}  // namespace corekit
