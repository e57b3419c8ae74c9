// Field tables: how a record shows its fields to code that maps records
// by name (the value tree, the database layer). C++ has no run-time view
// of a record's fields, so a record declares a table beside itself, in
// declaration order: declared name, accessor, tag text, and whether the
// field counts as public. The table may name private members.
//
//   struct Account {
//     std::string Name;
//     uint16_t Count = 0;
//     static constexpr auto QvFields() {
//       return qvsvalue::FieldList(qvsvalue::Field("Name", &Account::Name, R"(db:"name")"),
//                                  qvsvalue::Field("Count", &Account::Count));
//     }
//   };
#pragma once

#include <string_view>
#include <tuple>
#include <type_traits>

namespace qvsvalue {

template <class R, class M>
struct FieldDesc {
  using Record = R;
  using Member = M;

  std::string_view name;
  M R::*member;
  std::string_view tag;  // key:"value" pairs separated by blanks
  bool exported;

  const M& Of(const R& r) const { return r.*member; }
  M& Of(R& r) const { return r.*member; }
};

template <class R, class M>
constexpr FieldDesc<R, M> Field(std::string_view name, M R::*member, std::string_view tag = {}) {
  return {name, member, tag, true};
}

// A field that only scalar conversions may touch.
template <class R, class M>
constexpr FieldDesc<R, M> PrivateField(std::string_view name, M R::*member, std::string_view tag = {}) {
  return {name, member, tag, false};
}

template <class... F>
constexpr std::tuple<F...> FieldList(F... fields) {
  return {fields...};
}

template <class R>
concept HasFieldTable = std::is_class_v<R> && requires { R::QvFields(); };

// Calls f(field) for each field in declaration order until f returns true;
// returns whether one did.
template <HasFieldTable R, class F>
constexpr bool ForEachField(F&& f) {
  return std::apply([&](const auto&... d) { return (f(d) || ...); }, R::QvFields());
}

// The value of key in a tag text such as `json:"id" db:"user_id"`; empty
// when the key is absent.
std::string_view TagValue(std::string_view tag, std::string_view key);

}  // namespace qvsvalue
