#include "hux/goutils/utils/record_fields.h"

#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/utils/capabilities.h"

namespace utils {
namespace {

// The record and its table, or nulls when obj is not a record.
std::pair<corekit::Object*, const std::vector<RecordField>*> RecordOf(const std::any& obj) {
  corekit::Object* o = ObjectOf(obj);
  const auto* r = dynamic_cast<const IRecordFields*>(o);
  return {r ? o : nullptr, r ? &r->RecordFieldTable() : nullptr};
}

const RecordField* FieldOf(const std::vector<RecordField>& table, const std::string& name) {
  auto it = std::find_if(table.begin(), table.end(), [&](const RecordField& f) { return f.name == name; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

std::string GetObjectFieldNameByTag(const std::any& obj, const std::string& key, const std::vector<std::string>& names) {
  auto [rec, table] = RecordOf(obj);
  if (!rec) return "";
  for (const RecordField& f : *table) {
    for (const auto& [k, v] : f.tags) {
      if (k == key && !v.empty() && std::find(names.begin(), names.end(), v) != names.end()) return f.name;
    }
  }
  return "";
}

std::any GetObjectVal(const std::any& obj, const std::string& field, const std::any& def) {
  auto [rec, table] = RecordOf(obj);
  const RecordField* f = rec ? FieldOf(*table, field) : nullptr;
  return f ? f->get(*rec) : def;
}

corekit::Error SetObjectVal(const std::any& obj, const std::string& field, const std::any& value) {
  auto [rec, table] = RecordOf(obj);
  if (!rec) return corekit::NewError("obj必须为结构体指针");
  const RecordField* f = FieldOf(*table, field);
  if (!f) return corekit::Errorf("obj找不对对应的字段[%s]", field);
  if (!f->set(*rec, value)) return corekit::Errorf("obj字段[%s]类型不符", field);
  return {};
}

}  // namespace utils
