// Reading and writing a record's fields by name (the database layer fills
// records from result rows this way). A record describes its fields once,
// in a table of names, tags and accessors, instead of run-time reflection:
//
//   struct UserRec : corekit::Object, utils::IRecordFields {
//     int64_t id = 0;
//     std::string name;
//     const std::vector<utils::RecordField>& RecordFieldTable() const override {
//       static const std::vector<utils::RecordField> t = {
//           utils::MakeRecordField("Id", &UserRec::id, {{"db", "id"}}),
//           utils::MakeRecordField("Name", &UserRec::name, {{"db", "user_name"}})};
//       return t;
//     }
//   };
//
// Thread-safe as the records are.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"

namespace utils {

struct RecordField {
  std::string name;
  std::vector<std::pair<std::string, std::string>> tags;  // key, whole tag value
  std::function<std::any(const corekit::Object& rec)> get;
  // false when the value's type is not the field's.
  std::function<bool(corekit::Object& rec, const std::any& value)> set;
};

class IRecordFields {
 public:
  virtual ~IRecordFields() = default;
  // The fields in declaration order.
  virtual const std::vector<RecordField>& RecordFieldTable() const = 0;
};

namespace internal {
// The form a field's value takes inside std::any (corekit/args.h).
template <class T>
using StoredAs = std::conditional_t<
    std::is_same_v<T, bool>, bool,
    std::conditional_t<std::is_floating_point_v<T>, double,
                       std::conditional_t<std::is_integral_v<T>,
                                          std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>, T>>>;
}  // namespace internal

// A field of record type R held in member; the value set must be of the
// field's stored form (int64_t for every signed integer field, ...).
template <class R, class T>
RecordField MakeRecordField(std::string name, T R::*member, std::vector<std::pair<std::string, std::string>> tags = {}) {
  return RecordField{
      std::move(name), std::move(tags),
      [member](const corekit::Object& rec) { return corekit::ToAny(dynamic_cast<const R&>(rec).*member); },
      [member](corekit::Object& rec, const std::any& value) {
        const auto* v = std::any_cast<internal::StoredAs<T>>(&value);
        if (v) dynamic_cast<R&>(rec).*member = static_cast<T>(*v);
        return v != nullptr;
      }};
}

// The name of the first field whose tag under key is one of names; "" when
// none is, or obj is not a record (a corekit::ObjectPtr offering IRecordFields).
std::string GetObjectFieldNameByTag(const std::any& obj, const std::string& key, const std::vector<std::string>& names);
// The field's value, or def when obj is not a record or lacks the field.
std::any GetObjectVal(const std::any& obj, const std::string& field, const std::any& def);
// "obj必须为结构体指针" for a non-record, "obj找不对对应的字段[%s]" for a
// missing field, "obj字段[%s]类型不符" for a value of another type.
corekit::Error SetObjectVal(const std::any& obj, const std::string& field, const std::any& value);

}  // namespace utils
