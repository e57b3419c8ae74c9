/*
 * Builds INSERT, UPDATE and DELETE texts from maps of column names to values; nothing is executed
 * here. RecUpdateUpbuilder takes new and old values through store, and its three statement
 * builders run BeforeBuildFunc before they read the maps, so that hook can still change the
 * record. RecUpbuilderEx is a simpler builder that sets the columns in current and finds the row
 * by the original key values in origKeys. In both, an update or delete without any condition gives
 * an empty text, which callers must check for before they send it.
 */
#include "hux/goutils/db-utils/rec_update_builder.h"

#include <algorithm>
#include <limits>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/text_split.h"
#include "corekit/text_trim.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/db-utils/sql_literal.h"
#include "hux/goutils/utils/text_case.h"
#include "hux/goutils/utils/text_list.h"

namespace db_utils {
namespace {

bool IsNow(const std::any& v) {
  // The pointer form of any_cast gives null for any other type, so numbers, nulls and even a const
  // char* holding the same text are not taken for the marker.
  const auto* s = std::any_cast<std::string>(&v);
  return s != nullptr && *s == "$now$";
}

// Listed looks for a name with ";" behind it, so the last name of a list needs one too: "a;b"
// becomes "a;b;".
std::string WithSemicolon(std::string_view names) {
  std::string out(names);
  if (out.empty() || out.back() != ';') out += ';';
  return out;
}

// Whether list holds the name followed by ";", searched as text; letter
// case is ignored, as the server ignores it in column names, and "," counts
// as ";": the ignore lists apply to every column a statement sets, in
// whatever spelling a request sends it.
bool Listed(const std::string& list, const std::string& name) {
  if (list.empty()) return false;
  std::string folded = LowerName(list);
  std::replace(folded.begin(), folded.end(), ',', ';');
  return folded.find(LowerName(name) + ";") != std::string::npos;
}

}  // namespace

std::vector<std::string> SplitKeyFields(std::string_view keys) {
  // One ";" anywhere makes it the only separator: "a;b,c" gives "a" and "b,c", while "a,b" gives
  // "a" and "b".
  const std::string_view sep = keys.find(';') != std::string_view::npos ? ";" : ",";
  std::vector<std::string> out;
  for (std::string_view piece : corekit::SplitN(keys, sep, std::numeric_limits<int>::max())) out.emplace_back(piece);
  return out;
}

void RecUpdateUpbuilder::store(std::map<std::string, std::any>& m, std::string name, std::any value, bool now) {
  // The hook runs before the marker is replaced, so it is handed "$now$" and not the time. The now
  // flag is set by SetValue and SetOldValue alone; in the bulk setters "$now$" stays an ordinary
  // string. Storing a name again replaces its value.
  if (OnSetValue) OnSetValue(name, value);
  if (now && IsNow(value)) value = corekit::Now();
  m[std::move(name)] = std::move(value);
}

void RecUpdateUpbuilder::SetValue(std::string name, std::any value) {
  store(valsMap, std::move(name), std::move(value), true);
}

void RecUpdateUpbuilder::SetOldValue(std::string name, std::any value) {
  store(oldValsMap, std::move(name), std::move(value), true);
}

void RecUpdateUpbuilder::SetValues(const corekit::Args& kvs) {
  // Names and values alternate. The count is checked before the loop, so an odd list throws with
  // nothing stored. A pair whose name is not a std::string is skipped.
  if (kvs.size() % 2 != 0) throw corekit::Panic(std::string("kv Pairs 长度必须是双数"));
  for (size_t i = 0; i < kvs.size(); i += 2) {
    const auto* name = std::any_cast<std::string>(&kvs[i]);
    if (name) store(valsMap, *name, kvs[i + 1], false);
  }
}

void RecUpdateUpbuilder::SetFieldsAnsValues(const std::vector<std::string>& names, const corekit::Args& values) {
  // Checked up front so that a short list leaves the record unchanged; surplus values are ignored.
  if (values.size() < names.size()) throw corekit::Panic(std::string("values长度必须大于或者等于fields长度"));
  for (size_t i = 0; i < names.size(); i++) store(valsMap, names[i], values[i], false);
}

void RecUpdateUpbuilder::SetFieldsAnsStrValues(const std::vector<std::string>& names,
                                               const std::vector<std::string>& values) {
  SetFieldsAnsStrValuesEx(names, values, nullptr);
}

void RecUpdateUpbuilder::SetFieldsAnsStrValuesEx(const std::vector<std::string>& names,
                                                 const std::vector<std::string>& values, const StrFilter& filter) {
  if (values.size() < names.size()) throw corekit::Panic(std::string("values长度必须大于或者等于fields长度"));
  for (size_t i = 0; i < names.size(); i++) {
    if (names[i].empty()) continue;
    // The filter gets copies, so the caller's lists stay as they are. When it returns false the
    // pair is dropped; an empty filter keeps every pair with a name.
    std::string name = names[i], value = values[i];
    if (filter && !filter(name, value)) continue;
    store(valsMap, std::move(name), std::move(value), false);
  }
}

RecUpdateUpbuilder& RecUpdateUpbuilder::Remove(const std::string& name) {
  // Matches the exact spelling, unlike RemoveFields, and leaves an old value of that name in
  // place.
  valsMap.erase(name);
  return *this;
}

int64_t RecUpdateUpbuilder::RemoveFields(std::string_view names) {
  int64_t n = 0;
  utils::RangeStringSep2(
      names,
      [&](int64_t, std::string_view piece) {
        const std::string name = LowerName(corekit::Trim(piece));
        if (name.empty()) return true;
        // Any letter case: the server takes NAME for name.
        std::erase_if(valsMap, [&](const auto& kv) { return LowerName(kv.first) == name; });
        // Counts the names in the list, not the columns erased: "a,zz" gives 2 even when only a
        // was set.
        n++;
        return true;
      },
      ',', ';');
  return n;
}

void RecUpdateUpbuilder::Clear() {
  valsMap.clear();
  oldValsMap.clear();
}

bool RecUpdateUpbuilder::Exists(const std::string& name) const {
  auto it = valsMap.find(name);
  // A column set to null counts as not existing, although the builders still write it.
  return it != valsMap.end() && it->second.has_value();
}

void RecUpdateUpbuilder::SetIgnoreUpdateFields(std::string_view names) { ignoreUpFields = WithSemicolon(names); }
void RecUpdateUpbuilder::SetIgnoreInsertFields(std::string_view names) { ingoreInsertFields = WithSemicolon(names); }

std::string RecUpdateUpbuilder::FieldSQLV(std::string_view name) const {
  return FieldPrefix + std::string(name) + FieldSuffix;
}

// Writes one "column=value" for a condition or a SET list. Name and value are copies, so the
// converter cannot alter the stored record through them. When it returns true the value is already
// SQL text and goes in without quoting; otherwise ToSQLValEx makes a literal for DbType. A null
// needs IS NULL in a condition, because "= NULL" matches no row, while SET keeps the "=" form.
std::string RecUpdateUpbuilder::assignment(std::string name, std::any value, bool isNullForm) {
  const bool sqlText = OnConvertSQLValueFunc && OnConvertSQLValueFunc(name, value);
  if (isNullForm && !value.has_value()) return FieldSQLV(name) + " IS NULL";
  if (sqlText) return FieldSQLV(name) + "=" + corekit::FormatValue(value);
  return FieldSQLV(name) + "=" + ToSQLValEx(value, DbType);
}

std::string RecUpdateUpbuilder::BuildWhere(std::string_view keys) {
  std::string out;
  for (const std::string& name : SplitKeyFields(keys)) {
    const std::any* v = nullptr;
    // The old value comes first because the row on the server still has it: when id changes from 1
    // to 2, the condition must be id=1. A key found in neither map adds nothing.
    if (auto it = oldValsMap.find(name); it != oldValsMap.end()) {
      v = &it->second;
    } else if (auto nit = valsMap.find(name); nit != valsMap.end()) {
      v = &nit->second;
    }
    if (v == nullptr) continue;
    if (!out.empty()) out += " AND ";
    out += assignment(name, *v, true);
  }
  return out;
}

std::string RecUpdateUpbuilder::BuildWhereWithAll() const {
  std::string out;
  // Goes through the new values only: a name that is just in oldValsMap adds no condition.
  for (const auto& [name, newValue] : valsMap) {
    auto it = oldValsMap.find(name);
    const std::any& v = it != oldValsMap.end() ? it->second : newValue;
    if (!out.empty()) out += " AND ";
    out += v.has_value() ? FieldSQLV(name) + "=" + ToSQLValEx(v, DbType) : FieldSQLV(name) + " IS NULL";
  }
  return out;
}

std::string RecUpdateUpbuilder::BuildExists(std::string_view fields, std::string_view table, std::string_view keys) {
  return corekit::Sprintf("select %s from %s where %s", fields, table, BuildWhere(keys));
}

std::string RecUpdateUpbuilder::BuildDelete(std::string_view table, std::string_view keys) {
  if (BeforeBuildFunc) BeforeBuildFunc(*this, kBuildDelete);
  const std::string cond = keys.empty() ? BuildWhereWithAll() : BuildWhere(keys);
  // Without this an empty record would give a DELETE with no condition.
  if (cond.empty()) return "";
  return corekit::Sprintf("DELETE FROM %s ", table) + " WHERE " + cond;
}

std::string RecUpdateUpbuilder::BuildUpdate(std::string_view table, std::string_view keys) {
  if (BeforeBuildFunc) BeforeBuildFunc(*this, kBuildUpdate);
  const std::vector<std::string> keyList = SplitKeyFields(keys);
  const std::string cond = BuildWhere(keys);
  if (cond.empty()) return "";
  std::string sets;
  for (const auto& [name, value] : valsMap) {
    const bool isKey = std::find(keyList.begin(), keyList.end(), name) != keyList.end();
    // Without an old value, BuildWhere has compared the key with this same new value, so setting
    // it would change nothing. With id old 1 and new 2, n=3, keys "id" and no prefix or suffix,
    // the result is "UPDATE t SET id=2,n=3 WHERE id=1".
    if (isKey && oldValsMap.count(name) == 0) continue;  // a key is set only when it changes
    if (Listed(ignoreUpFields, name)) continue;
    if (!sets.empty()) sets += ",";
    sets += assignment(name, value, false);
  }
  // Happens when every column is an unchanged key or on the ignore list.
  if (sets.empty()) return "";
  return corekit::Sprintf("UPDATE %s SET ", table) + sets + " WHERE " + cond;
}

std::string RecUpdateUpbuilder::BuildInsert(std::string_view table) {
  if (BeforeBuildFunc) BeforeBuildFunc(*this, kBuildInsert);
  std::string cols, vals;
  for (const auto& [key, v] : valsMap) {
    // Tested on the stored name, before the converter sees it. Columns and values are then added
    // in step, which keeps the two lists matched. With no column left the text is still an INSERT
    // with empty lists, not an empty text.
    if (Listed(ingoreInsertFields, key)) continue;
    std::string name = key;
    std::any value = v;
    const bool sqlText = OnConvertSQLValueFunc && OnConvertSQLValueFunc(name, value);
    if (!cols.empty()) {
      cols += ",";
      vals += ",";
    }
    cols += FieldSQLV(name);
    vals += sqlText ? corekit::FormatValue(value) : ToSQLValEx(value, DbType);
  }
  return corekit::Sprintf("INSERT INTO %s (", table) + cols + ") VALUES(" + vals + ")";
}

// The table and the key fields stay, so the builder can take the next record of the same table.
void RecUpbuilderEx::Clear() {
  current.clear();
  origKeys.clear();
}

void RecUpbuilderEx::ConfigKeyFields(std::string_view keys) {
  // An empty list leaves no key fields; condition() then fails, and BuildUpdate and BuildDel
  // return an empty text.
  keyFields.clear();
  if (!keys.empty()) keyFields = SplitKeyFields(keys);
}

bool RecUpbuilderEx::IsKeyField(std::string_view name) const {
  return std::any_of(keyFields.begin(), keyFields.end(),
                     [&](const std::string& k) { return utils::CompareIgnoreCase(k, name) == 0; });
}

// Leaves the condition in auxBuf for the caller and returns false when no key field has an
// original value. BuildInsert uses the same buffer for its values, so a builder serves one thread
// at a time and the condition must be made anew for each statement.
bool RecUpbuilderEx::condition() {
  auxBuf.clear();
  for (const std::string& k : keyFields) {
    auto it = origKeys.find(k);
    if (it == origKeys.end()) continue;
    if (!auxBuf.empty()) auxBuf += " AND ";
    auxBuf += field(k) + "=" + ToSQLValEx(it->second, DbType);
  }
  return !auxBuf.empty();
}

std::string RecUpbuilderEx::BuildInsert() {
  sqlBuf = "INSERT INTO " + uptable + " (";
  auxBuf.clear();
  for (const auto& [name, value] : current) {
    if (!auxBuf.empty()) {
      sqlBuf += ",";
      auxBuf += ",";
    }
    sqlBuf += field(name);
    auxBuf += ToSQLValEx(value, DbType);
  }
  sqlBuf += ") VALUES(" + auxBuf + ")";
  return sqlBuf;
}

std::string RecUpbuilderEx::BuildUpdate() {
  sqlBuf.clear();
  // condition() has to run first, since it fills auxBuf, which is appended after the loop; the
  // loop must not write to that buffer.
  if (!condition() || current.empty()) return "";
  sqlBuf = "UPDATE " + uptable + " SET ";
  bool first = true;
  // Every column in current is set, key fields included, so a changed key is written while
  // origKeys still finds the row.
  for (const auto& [name, value] : current) {
    if (!first) sqlBuf += ",";
    first = false;
    sqlBuf += field(name) + "=" + ToSQLValEx(value, DbType);
  }
  sqlBuf += " WHERE " + auxBuf;
  return sqlBuf;
}

std::string RecUpbuilderEx::BuildDel() {
  sqlBuf.clear();
  if (!condition()) return "";
  sqlBuf = "DELETE FROM " + uptable + " WHERE " + auxBuf;
  return sqlBuf;
}

// The arguments go in as SQL text, so a string default must bring its own quotes; an empty def
// writes no DEFAULT. When nullable is false nothing is written, not NOT NULL, which leaves that to
// fieldType. For example t, age, int, 0, false and name give "ALTER TABLE t ADD COLUMN age int
// DEFAULT 0 AFTER name;".
std::string MakeAddFieldSQL(std::string_view table, std::string_view field, std::string_view fieldType,
                            std::string_view def, bool nullable, std::string_view after) {
  std::string out = corekit::Sprintf("ALTER TABLE %s ADD COLUMN %s %s", table, field, fieldType);
  if (nullable) out += " NULL ";
  if (!def.empty()) out += " DEFAULT " + std::string(def);
  if (!after.empty()) out += corekit::Sprintf(" AFTER %s", after);
  out += ";";
  return out;
}

}  // namespace db_utils
