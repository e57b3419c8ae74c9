#include "vek-plugs/dbs/readers.h"

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "corekit/url_form.h"
#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/MyProj/PrjDBUtils/rows_json.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/text_escape.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/status_page.h"
#include "hux/plg/plgdb/sql_template.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "vek-plugs/dbs/handle_base.h"

namespace dbs {

// --- db.datasource ---

corekit::Error PlgDataSourceMgr::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  wrapper::SuperValue v = conf.ValueByName("datasource");
  if (!v) return {};
  std::string text = v.IsObject() || v.IsArray() ? v.AsJSONBytesEx(false, false) : v.String();
  if (text.empty()) return {};
  text = utils::ReplacePlaceholder(text, "$$", "$$");
  auto [list, err] = wrapper::NewSVFromBuf(text);
  if (err) {
    utils::AppLogger().WarnTypef(PlugId, "解析数据源异常:%s", err.Error());
    return {};
  }
  PrjDBUtils::LoadDataSourceConfig(list);
  return {};
}

// --- cache ---

std::shared_ptr<KvItem> KvCache::Get(const std::string& key, std::chrono::nanoseconds expire) {
  std::lock_guard lock(mu_);
  if (auto it = items_.find(key); it != items_.end()) return it->second;
  if (items_.size() >= kMaxEntries) {
    const auto now = corekit::SteadyNow();
    auto oldest = items_.end();
    corekit::SteadyTime oldestT = corekit::SteadyTime::max();
    for (auto it = items_.begin(); it != items_.end();) {
      corekit::SteadyTime t;
      {
        std::lock_guard ilock(it->second->mu);
        t = it->second->Uptime;
      }
      if (now - t >= expire) {
        it = items_.erase(it);
        continue;
      }
      if (t < oldestT) oldestT = t, oldest = it;
      ++it;
    }
    if (items_.size() >= kMaxEntries && oldest != items_.end()) items_.erase(oldest);
  }
  auto item = std::make_shared<KvItem>();
  items_.emplace(key, item);
  return item;
}

size_t KvCache::Size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

// --- reader skeleton ---

DbReaderBase::Settings DbReaderBase::snap() const {
  std::lock_guard lock(mu_);
  return s_;
}

corekit::Error DbReaderBase::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  if (!innerHttp) {
    innerHttp = plgnet::NewInnerHttp();
    innerHttp->ownerPlug = shared_from_this();
  }
  innerHttp->ReloadConf(conf);
  std::weak_ptr<DbReaderBase> weak = std::dynamic_pointer_cast<DbReaderBase>(shared_from_this());
  // Answers a value from the cache or its query: a plain read.
  innerHttp->CheckRegisterJSONApi(
      "get",
      [weak](PrjHttpUtils::HttpRec& rec) {
        if (auto self = weak.lock()) self->onGet(rec);
      },
      true);
  Settings s;
  s.cache_expire = std::chrono::seconds(conf.IntByName("cache-expire-secs", 3));
  s.datasource = conf.StringByName("datasource", "");
  s.selsql = conf.StringByName("sql", "");
  {
    std::lock_guard lock(mu_);
    s_ = std::move(s);
  }
  reloadMore(conf);
  if (!msglst) {
    msglst = utils::NewSyncCycleList();
    msglst->ConfigMaxSize(1024);
  }
  return {};
}

corekit::Error DbReaderBase::Close() {
  corekit::Error err = PlgBase::Close();
  if (innerHttp) innerHttp->Release();
  return err;
}

void DbReaderBase::LogInfoMessage(const std::string& text) {
  if (msglst) plgbase::LogToHistory(*msglst, PlugId, false, text);
}

void DbReaderBase::LogWarnMessage(const std::string& text) {
  if (msglst) plgbase::LogToHistory(*msglst, PlugId, true, text);
}

void DbReaderBase::setLastQuery(const std::string& val, const std::string& sql) {
  std::string text = corekit::Sprintf("[%s]val:%s, sql:%s", corekit::NowString(), val, sql);
  std::lock_guard lock(mu_);
  lastquery = std::move(text);
}

std::optional<std::string> DbReaderBase::cached(const std::string& key,
                                                const std::function<std::pair<corekit::Error, std::string>()>& read) {
  const Settings s = snap();
  std::shared_ptr<KvItem> item = kvlst.Get(key, s.cache_expire);
  {
    std::lock_guard lock(item->mu);
    const bool never = item->Uptime == corekit::SteadyTime{};
    if (!never && corekit::SteadyNow() - item->Uptime < s.cache_expire) return item->Val;
  }
  auto [err, text] = read();
  std::lock_guard lock(item->mu);
  if (!err) item->Val = text;
  item->Uptime = corekit::SteadyNow();
  return item->Val;
}

plgnet::HttpResult DbReaderBase::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", -1);
  if (type == 99) {
    wrapper::SuperValue st = wrapper::NewSVObject();
    if (hasCache()) {
      const Settings s = snap();
      std::lock_guard lock(mu_);
      st.SetKeyString("cache-expire", utils::DurationStr(s.cache_expire.count()));
      st.SetKeyString("last-query", lastquery);
    }
    st.SetKeyString("now", corekit::NowString());
    plgnet::ReplyStatusObject(rec, st, true);
  } else if (type == 98) {
    if (msglst && rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 1) {
    plgnet::ReplyEmptyList(rec);
  } else {
    rec.ResponseText(plgbase::IndexPage({{"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}}));
  }
  return {};
}

namespace {

// Runs the reader's query; logs a failure.
template <class Fn>
std::pair<corekit::Error, std::string> ReadWith(DbReaderBase& r, const std::string& datasource, const std::string& sql,
                                                const Fn& read) {
  RequestDB db(datasource, false);
  auto [err, text] = read(db);
  if (err) {
    r.LogWarnMessage(corekit::Sprintf("sql:%s, err:%s", sql, err.Error()));
    return {err, ""};
  }
  return {{}, text};
}

// The configured query with its "$name$" placeholders filled as literals.
std::string Filled(const std::string& sql, const std::string& datasource,
                   std::initializer_list<std::pair<std::string, std::string>> values) {
  plgdb::SqlTemplate t(sql, db_utils::GetDatasourceDBType(datasource));
  for (const auto& [name, v] : values) t.Replace(name, v);
  return t.Text();
}

std::string Encoded(const std::string& v, int64_t encode) {
  switch (encode) {
    case 1: return Base64RawURL(v);
    case 2: return corekit::QueryEscape(v);
    case 3: return utils::EscapeJsonStrSimple(v);
    default: return v;
  }
}

}  // namespace

// --- db.reader ---

std::pair<corekit::Error, std::string> PlgDbReader::ReadVar(const std::string& id, const std::string& type) {
  const Settings s = snap();
  const std::string sql = Filled(s.selsql, s.datasource, {{"id", id}, {"type", type}});
  auto r = ReadWith(*this, s.datasource, sql, [&](RequestDB& db) -> std::pair<corekit::Error, std::string> {
    auto [rows, err] = db.h.Query(sql);
    if (err) return {err, ""};
    if (rows->Columns().size() != 1 || !rows->Next()) return {{}, ""};
    return {{}, db_utils::SqlValue{rows->Values()[0]}.AsString("")};
  });
  setLastQuery(r.second, sql);
  return r;
}

void PlgDbReader::onGet(PrjHttpUtils::HttpRec& rec) {
  const std::string id = rec.QryAsString("id", "");
  const std::string type = rec.QryAsString("type", "");
  const bool raw = rec.QryAsInt("rawflag", 0) == 1;
  if (id.empty()) {
    if (raw) {
      rec.ResponseText("err:请指定id");
    } else {
      rec.ResponseJSONValues("code", -1, "msg", "请指定id");
    }
    return;
  }
  std::string key = id;
  key.push_back('\0');
  key += type;
  std::string value = cached(key, [&] { return ReadVar(id, type); }).value_or("");
  rec.RangeURLParam([&](const std::string& k, const std::string& v) {
    if (k.size() > 5 && k.compare(0, 5, "repl_") == 0) {
      const std::string x = k.substr(5);
      std::string out;
      size_t at = 0;
      for (size_t p = value.find(x); p != std::string::npos; p = value.find(x, at)) {
        out.append(value, at, p - at).append(v);
        at = p + x.size();
      }
      value = out.append(value, at);
    }
    return true;
  });
  if (raw) {
    rec.ResponseText(value);
  } else {
    rec.ResponseJSONValues("code", 0, "val", value);
  }
}

// --- db.varlst.reader ---

std::pair<corekit::Error, std::string> PlgDbVarlstReader::ReadVar(const std::string& type, const std::string& kvsep,
                                                                  int64_t encode) {
  const Settings s = snap();
  const std::string sql = Filled(s.selsql, s.datasource, {{"type", type}});
  auto r = ReadWith(*this, s.datasource, sql, [&](RequestDB& db) -> std::pair<corekit::Error, std::string> {
    std::string out;
    corekit::Error err = PrjDBUtils::QuerySQLRange(db.h, sql, [&](int64_t, const db_utils::RowValues& row,
                                                                  const corekit::Error&) {
      // A row without a value column gives no line.
      if (row.size() < 2) return true;
      const std::string name = row[0].AsString("");
      if (name.empty()) return true;
      if (!out.empty()) out += "\n";
      out += name + kvsep + Encoded(row[1].AsString(""), encode);
      return true;
    });
    return {err, out};
  });
  setLastQuery(r.second, sql);
  return r;
}

void PlgDbVarlstReader::onGet(PrjHttpUtils::HttpRec& rec) {
  const std::string type = rec.QryAsString("type", "");
  const bool raw = rec.QryAsInt("rawflag", 0) == 1;
  const int64_t encode = rec.QryAsInt("encode", 0);
  std::string kvsep = rec.QryAsString("kvsep", ":");
  if (kvsep.empty()) kvsep = ":";
  if (type.empty()) {
    if (raw) {
      rec.ResponseText("err");
    } else {
      rec.ResponseJSONValues("code", -1, "msg", "请指定id");
    }
    return;
  }
  const std::string key = corekit::Sprintf("%s-%s-%d", type, kvsep, encode);
  std::optional<std::string> v = cached(key, [&] { return ReadVar(type, kvsep, encode); });
  if (raw) {
    rec.ResponseText(v.value_or(""));
  } else if (v) {
    rec.ResponseJSONValues("code", 0, "val", *v);
  } else {
    // No read has succeeded for the key yet.
    rec.ResponseJSONValues(wrapper::NewSVFromBuf(R"({"code":0,"val":null})").first);
  }
}

// --- db.table2list ---

void PlgDbTable2List::reloadMore(const wrapper::SuperValue& conf) {
  if (!conf.Exists("fieldMap")) return;
  const std::string text = conf.StringByName("fieldMap", "");
  std::lock_guard lock(mapMu_);
  if (text == fieldMapStr) return;
  fieldMap.clear();
  fieldMap.ParseKVPairsEx(text, "=", ";", false);
  fieldMapStr = text;
}

void PlgDbTable2List::onGet(PrjHttpUtils::HttpRec& rec) {
  const Settings s = snap();
  plgdb::SqlTemplate t(s.selsql, db_utils::GetDatasourceDBType(s.datasource));
  rec.RangeURLParam([&](const std::string& k, const std::string& v) {
    if (k.size() > 7 && k.compare(0, 5, "repl_") == 0 && k[5] == '$' && k.back() == '$' && t.Contains(k.substr(5))) {
      t.Replace(k.substr(6, k.size() - 7), v);
    }
    return true;
  });
  const std::string sql = t.Text();
  RequestDB db(s.datasource, false);
  auto [rows, err] = db.h.Query(sql);
  if (err) {
    rec.ResponseJSONValues("code", -1, "msg", err.Error());
    return;
  }
  corekit::StrMap map;
  {
    std::lock_guard lock(mapMu_);
    map = fieldMap;
  }
  std::vector<std::string> columns;
  for (const std::string& c : rows->Columns()) columns.push_back(MapColumn(map, c));
  wrapper::SuperValue list = wrapper::NewSVArray();
  while (rows->Next()) {
    wrapper::SuperValue obj = list.AppendObject();
    const auto& values = rows->Values();
    for (size_t i = 0; i < values.size() && i < columns.size(); i++) SetCell(obj, columns[i], values[i], true);
  }
  rec.ResponseText(list.Length() == 0 ? "[]" : list.AsJSONBytesEx(false, true));
}

}  // namespace dbs
