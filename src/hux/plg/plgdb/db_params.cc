#include "hux/plg/plgdb/db_params.h"

#include <limits>
#include <set>

#include "corekit/time_text.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/utils/random_text.h"
#include "hux/plg/plgdb/db_request.h"

namespace plgdb {

std::pair<bool, std::any> PlgDBParam::GetParamVal(const std::string& name) {
  if (HttpReq && HttpReq->OnGetParamValFunc) {
    auto r = HttpReq->OnGetParamValFunc(*this, name);
    if (r.first) return r;
  }
  if (GetParamValFunc) {
    auto r = GetParamValFunc(*this, name);
    if (r.first) return r;
  }
  return {false, std::any()};
}

std::pair<bool, std::any> PlgDBQryParam::GetParamVal(const std::string& name) {
  auto r = PlgDBParam::GetParamVal(name);
  if (r.first) return r;
  if (Args.IsObject() && Args.Exists(name)) return {true, Args.VarByName(name)};
  return {false, std::any()};
}

std::string PlgDBParam::ReqStringByName(std::string_view name, std::string_view def) const {
  return Req ? Req.StringByName(name, def) : std::string(def);
}

int64_t PlgDBParam::ReqIntByName(std::string_view name, int64_t def) const {
  if (!Req) return def;
  // A number past the integers saturates (a page past the end reads
  // nothing) rather than wrapping into one that drops the bound.
  const double d = Req.AsFloat64(name, 0);
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return Req.AsInt64(name, def);
}

corekit::Error PlgDBParam::Close() {
  corekit::Error err = Dao ? Dao->Close() : corekit::Error();
  Dao.reset();
  return err;
}

void PlgDBParam::TraceStatements(int64_t level) {
  if (!HttpReq || !Dao || !Dao->DBConn) return;
  PlgDBRequest* rec = HttpReq;
  Dao->DBConn->OnAfterExecuteSQLFunc = [rec, level](std::string_view sql, const corekit::Error& err,
                                                    const corekit::Args& args) {
    rec->OnAfterExecSQL(level, sql, err, args);
  };
}

namespace {

bool CheckOne(const std::string& name, const wrapper::SuperValue& check, PlgDBParam& p) {
  auto [found, v] = p.GetParamVal(name);
  if (!found) return false;
  const std::string value = ValueText(v);
  const std::string allowed = check.StringByName("value", "");
  if (allowed == "$$NOTEMPTY$$") return !value.empty();
  if (value == allowed) return true;
  // One of the listed values, compared item by item: an empty value passes
  // only when the list holds an empty item.
  size_t start = 0;
  while (start <= allowed.size()) {
    size_t end = allowed.find(',', start);
    if (end == std::string::npos) end = allowed.size();
    if (allowed.compare(start, end - start, value) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::pair<bool, CheckRefusal> CheckVarByResConf(const wrapper::SuperValue& checks, PlgDBParam& p) {
  if (!checks || !(checks.IsObject() || checks.IsArray())) return {true, {}};
  const bool isArray = checks.IsArray();
  CheckRefusal refusal;
  bool pass = true;
  checks.Range([&](std::string_view key, const wrapper::SuperValue& check) {
    if (CheckOne(isArray ? std::string() : std::string(key), check, p)) return true;
    pass = false;
    refusal.code = check.AsInt64("errcode", 0);
    if (refusal.code == 0) refusal.code = 20000;
    refusal.msg = check.StringByName("msg", "");
    return false;
  });
  return {pass, refusal};
}

std::pair<bool, std::string> BuiltinValue(const std::string& name) {
  const std::string n = db_utils::LowerName(name);
  if (n == "now") return {true, corekit::NowString()};
  if (n == "date") return {true, corekit::NowString().substr(0, 10)};
  if (n == "newid") return {true, utils::RandKeyString(24)};
  if (n == "rand_8_key") return {true, utils::RandKeyString(8)};
  if (n == "randnum_4") return {true, utils::RandNumStringWithout4(4)};
  return {false, ""};
}

void CheckProcessVar(SqlTemplate& t, PlgDBParam& p) {
  t.FillNames(
      [&](const std::string& name) -> std::pair<bool, std::string> {
        auto [found, v] = p.GetParamVal(name);
        if (found) return {true, ValueText(v)};
        return BuiltinValue(name);
      },
      [](const std::string&) { return std::pair<bool, std::string>(true, ""); });
}

void ApplyArgs(SqlTemplate& t, const wrapper::SuperValue& args) {
  if (args.IsObject()) {
    args.Range([&](std::string_view key, const wrapper::SuperValue& v) {
      t.Replace(key, v.IsObject() ? v.StringByName("val", "") : v.String());
      return true;
    });
  } else if (args.IsArray()) {
    std::set<std::string> seen;
    args.Range([&](std::string_view, const wrapper::SuperValue& item) {
      if (!item.Exists("id")) return true;
      const std::string id = item.StringByName("id", "");
      if (seen.insert(id).second) t.Replace(id, item.StringByName("val", ""));
      return true;
    });
  }
}

}  // namespace plgdb
