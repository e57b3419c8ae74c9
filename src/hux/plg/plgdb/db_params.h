// The parameter records of the named-resource operations (query, write,
// exec), the lookup of named values through them, the checks a resource
// puts on those values, and the placeholder pass with its built-in values.
// A record belongs to one request and is used by one thread at a time.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgdb/sql_template.h"

namespace plgdb {

class PlgDBRequest;
struct PlgDBParam;

// (found, value) of a parameter name.
using ParamLookup = std::function<std::pair<bool, std::any>(PlgDBParam& p, const std::string& name)>;

struct PlgDBParam {
  virtual ~PlgDBParam() = default;
  // The request's lookup hook, then the record's own; the query record
  // then looks in its args.
  virtual std::pair<bool, std::any> GetParamVal(const std::string& name);
  std::string ReqStringByName(std::string_view name, std::string_view def) const;
  int64_t ReqIntByName(std::string_view name, int64_t def) const;
  // Closes and drops the access object; the error of ending its open
  // transaction, if any.
  corekit::Error Close();
  // REQUIRES: the access object's connection is prepared. Every statement
  // it runs goes to the request's statement trace with this level.
  void TraceStatements(int64_t level);

  PlgDBRequest* HttpReq = nullptr;
  std::string ResID;
  std::string DataSourceid;
  std::string DBName;
  wrapper::SuperValue Req;
  wrapper::SuperValue Resp;
  wrapper::SuperValue DBResConf;
  PrjDBUtils::DAOHelperPtr Dao;
  ParamLookup GetParamValFunc;
};

struct PlgDBQryParam : PlgDBParam {
  std::pair<bool, std::any> GetParamVal(const std::string& name) override;

  std::string SingleName;
  int64_t TraceSQL = 0;
  wrapper::SuperValue Args;
};

struct PlgDBUpdateParam : PlgDBParam {
  wrapper::SuperValue Data;
  wrapper::SuperValue UpConf;
  bool trans = false;
  int64_t tracesql = 0;
  std::string table;
  std::string keyfields;
  std::string ignoreupdatefields;
  std::string ignoreinsertfields;
};

struct PlgDBExecParam : PlgDBParam {
  bool trans = false;
  int64_t tracesql = 0;
  wrapper::SuperValue Args;
};

// A refusing check: its code (20000 for none or 0) and message.
struct CheckRefusal {
  int64_t code = 0;
  std::string msg;
};

// Runs the checks of a "check" definition (object of name -> {"value",
// "errcode", "msg"}, or an array read with empty names) through the
// record's lookup; true when all pass, else the first refusal.
std::pair<bool, CheckRefusal> CheckVarByResConf(const wrapper::SuperValue& checks, PlgDBParam& p);

// The built-in placeholder values ("now", "date", "newid", "rand_8_key",
// "randnum_4", any letter case).
std::pair<bool, std::string> BuiltinValue(const std::string& name);

// The lookup step of the placeholder pass: remaining names filled from the
// record's lookup, else the built-ins, else "".
void CheckProcessVar(SqlTemplate& t, PlgDBParam& p);

// The args step: each member of args (an object: an object member gives
// its "val"; an array: elements by "id" giving "val", the first of an id
// winning) fills its placeholder.
void ApplyArgs(SqlTemplate& t, const wrapper::SuperValue& args);

}  // namespace plgdb
