// Record write builders: the text of one INSERT, UPDATE or DELETE of a
// record, every value written as an SQL literal (sql_literal.h). Field names
// are written as given, between FieldPrefix and FieldSuffix: callers that
// take names from outside check them first (sql_ident.h).
//
// A builder belongs to one thread at a time; its callbacks run there.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/args.h"

namespace db_utils {

inline constexpr int kBuildUpdate = 1;
inline constexpr int kBuildInsert = 2;
inline constexpr int kBuildDelete = 3;

// A key list text cut at ";" when it holds one, else at ","; pieces are not
// trimmed.
std::vector<std::string> SplitKeyFields(std::string_view keys);

class RecUpdateUpbuilder {
 public:
  using BeforeBuild = std::function<bool(RecUpdateUpbuilder& b, int kind)>;
  using SetValueHook = std::function<void(std::string& name, std::any& value)>;
  // true: the value, as left, is SQL text already and is written by its %v
  // text.
  using ConvertHook = std::function<bool(std::string& name, std::any& value)>;
  using StrFilter = std::function<bool(std::string& name, std::string& value)>;

  std::string KeyFields;
  std::string Uptablename;
  std::string FieldPrefix;
  std::string FieldSuffix;
  BeforeBuild BeforeBuildFunc;
  SetValueHook OnSetValue;
  ConvertHook OnConvertSQLValueFunc;
  std::string DbType;

  // The text "$now$" (after OnSetValue) becomes the current local time.
  void SetValue(std::string name, std::any value);
  void SetOldValue(std::string name, std::any value);
  // name, value, ...: an odd count raises corekit::Panic("kv Pairs
  // 长度必须是双数"); pairs whose name is not text are skipped.
  void SetValues(const corekit::Args& kvs);
  // Fewer values than names raise corekit::Panic
  // ("values长度必须大于或者等于fields长度").
  void SetFieldsAnsValues(const std::vector<std::string>& names, const corekit::Args& values);
  void SetFieldsAnsStrValues(const std::vector<std::string>& names, const std::vector<std::string>& values);
  // Empty names are skipped; with a filter only the pairs it passes.
  void SetFieldsAnsStrValuesEx(const std::vector<std::string>& names, const std::vector<std::string>& values,
                               const StrFilter& filter);
  RecUpdateUpbuilder& Remove(const std::string& name);
  // Names cut at "," and ";", letter case ignored; returns the number of
  // non-empty names.
  int64_t RemoveFields(std::string_view names);
  void Clear();
  int64_t Count() const { return static_cast<int64_t>(valsMap.size()); }
  // A new value is stored under the name and is not none.
  bool Exists(const std::string& name) const;
  void SetIgnoreUpdateFields(std::string_view names);
  void SetIgnoreInsertFields(std::string_view names);
  std::string FieldSQLV(std::string_view name) const;

  // The empty text means there is nothing to execute.
  std::string BuildWhere(std::string_view keys);
  std::string BuildWhereWithAll() const;
  std::string BuildExists(std::string_view fields, std::string_view table, std::string_view keys);
  std::string BuildDelete(std::string_view table, std::string_view keys);
  std::string BuildUpdate(std::string_view table, std::string_view keys);
  std::string BuildUpdateEx() { return BuildUpdate(Uptablename, KeyFields); }
  std::string BuildInsert(std::string_view table);

  const std::map<std::string, std::any>& Values() const { return valsMap; }
  const std::map<std::string, std::any>& OldValues() const { return oldValsMap; }

 private:
  void store(std::map<std::string, std::any>& m, std::string name, std::any value, bool now);
  // "field=value" (or "field IS NULL" when isNullForm) after the hook.
  std::string assignment(std::string name, std::any value, bool isNullForm);

  std::string ignoreUpFields;      // names each followed by ";"
  std::string ingoreInsertFields;  // names each followed by ";"
  std::map<std::string, std::any> valsMap;
  std::map<std::string, std::any> oldValsMap;
};

// Dataset delta records: current values of a row and the values its key
// fields had before the change.
class RecUpbuilderEx {
 public:
  std::string FieldPrefix;
  std::string FieldSuffix;
  // The dialect of the connection the statements go to ("mssql":
  // quote-only escaping).
  std::string DbType;

  void Clear();
  void ConfigKeyFields(std::string_view keys);
  void ConfigUptable(std::string_view table) { uptable = std::string(table); }
  bool IsKeyField(std::string_view name) const;
  void SetCurrent(const std::string& name, std::any value) { current[name] = std::move(value); }
  void SetOrignal(const std::string& name, std::any value) { origKeys[name] = std::move(value); }
  std::string BuildInsert();
  std::string BuildUpdate();
  std::string BuildDel();

 private:
  std::string field(std::string_view name) const { return FieldPrefix + std::string(name) + FieldSuffix; }
  // The key condition into auxBuf; false when it is empty.
  bool condition();

  std::vector<std::string> keyFields;
  std::string uptable;
  std::string sqlBuf;
  std::string auxBuf;
  std::map<std::string, std::any> current;
  std::map<std::string, std::any> origKeys;
};

// "ALTER TABLE %s ADD COLUMN %s %s", then " NULL " when nullable,
// " DEFAULT <def>" when def is not empty, " AFTER %s" when after is not
// empty, and ";".
std::string MakeAddFieldSQL(std::string_view table, std::string_view field, std::string_view fieldType,
                            std::string_view def, bool nullable, std::string_view after);

}  // namespace db_utils
