/*
 * Loads datasource definitions from configuration and answers "get" requests from database
 * queries. The base class takes the settings, registers the "get" handler and keeps a message
 * history, while the derived readers fill the SQL, run it and shape the reply. A request works on
 * a copy of the settings taken by snap, so a reload does not change them halfway through a step.
 * The two value readers go through cached, which returns a stored outcome or calls their ReadVar;
 * the list reader queries the database for each request. Row and reply limits turn into errors
 * that replyFailure sends.
 */
#include "vek-plugs/dbs/readers.h"

#include <algorithm>
#include <cstdint>

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "corekit/url_form.h"
#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/db-utils/reply_error.h"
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
  // A missing configuration, a missing "datasource" or an empty text counts as nothing to do, not
  // as an error.
  if (!conf) return {};
  wrapper::SuperValue v = conf.ValueByName("datasource");
  if (!v) return {};
  // The list may be given as a tree or as text. Both are brought to text first, so that the "$$"
  // placeholders are replaced in one pass before parsing.
  std::string text = v.IsObject() || v.IsArray() ? v.AsJSONBytesEx(false, false) : v.String();
  if (text.empty()) return {};
  text = utils::ReplacePlaceholder(text, "$$", "$$");
  auto [list, err] = wrapper::NewSVFromBuf(text);
  if (err) {
    // A list that does not parse is logged and the call still succeeds; LoadDataSourceConfig is
    // not reached, so nothing is loaded from it.
    utils::AppLogger().WarnTypef(PlugId, "解析数据源异常:%s", err.Error());
    return {};
  }
  PrjDBUtils::LoadDataSourceConfig(list);
  return {};
}

// --- reader skeleton ---

DbReaderBase::Settings DbReaderBase::snap() const {
  // The copy lets callers run a slow query without holding the lock.
  std::lock_guard lock(mu_);
  return s_;
}

// Can run again at any later time: the HTTP part and the message list are made once and kept,
// while the settings are built anew. Without a configuration nothing changes.
corekit::Error DbReaderBase::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  if (!innerHttp) {
    innerHttp = plgnet::NewInnerHttp();
    innerHttp->ownerPlug = shared_from_this();
  }
  innerHttp->ReloadConf(conf);
  // The handler is handed to innerHttp, which this object owns. A strong pointer in it could keep
  // the reader alive through its own member, so it locks a weak one per request and does nothing
  // once the reader is gone.
  std::weak_ptr<DbReaderBase> weak = std::dynamic_pointer_cast<DbReaderBase>(shared_from_this());
  // Answers a value from the cache or its query: a plain read.
  innerHttp->CheckRegisterJSONApi(
      "get",
      [weak](PrjHttpUtils::HttpRec& rec) {
        if (auto self = weak.lock()) self->onGet(rec);
      },
      true);
  // Starting from the defaults means that a setting removed from the configuration returns to its
  // default instead of keeping the earlier value.
  Settings s;
  s.datasource = conf.StringByName("datasource", "");
  s.selsql = conf.StringByName("sql", "");
  s.maxRows = conf.IntByName("max-rows", s.maxRows);
  s.maxReply = conf.IntByName("max-reply-bytes", s.maxReply);
  if (hasCache()) {
    s.cache_expire = std::chrono::seconds(conf.IntByName("cache-expire-secs", 3));
    s.maxKey = conf.IntByName("max-key-bytes", s.maxKey);
    // The clamp comes before the cast because a negative number turned into size_t would become a
    // huge limit; -1 gives 0 here.
    kvlst.SetMaxBytes(
        static_cast<size_t>(std::max<int64_t>(0, conf.IntByName("cache-max-bytes", KvCache::kDefaultMaxBytes))));
  }
  {
    // The finished settings are put in place in one step, so a request sees either the old set or
    // the new one, not a mixture.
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

// The base class closes first, and its error is returned even though the HTTP part is released in
// between.
corekit::Error DbReaderBase::Close() {
  corekit::Error err = PlgBase::Close();
  if (innerHttp) innerHttp->Release();
  return err;
}

// Messages logged before the first configuration are dropped, since the list does not exist yet.
void DbReaderBase::LogInfoMessage(const std::string& text) {
  if (msglst) plgbase::LogToHistory(*msglst, PlugId, false, text);
}

void DbReaderBase::LogWarnMessage(const std::string& text) {
  if (msglst) plgbase::LogToHistory(*msglst, PlugId, true, text);
}

void DbReaderBase::setLastQuery(const std::string& val, const std::string& sql) {
  // The text is formatted before locking to keep the locked part to a single move.
  std::string text = corekit::Sprintf("[%s]val:%s, sql:%s", corekit::NowString(), val, sql);
  std::lock_guard lock(mu_);
  lastquery = std::move(text);
}

// Failures are kept like values, so a failing query is not repeated until its entry expires. With
// an expiry of 0 the age is never below it, and read runs for each call.
std::pair<std::string, corekit::Error> DbReaderBase::cached(std::initializer_list<KeyPart> parts, const Read& read) {
  const Settings s = snap();
  std::string key;
  for (const auto& [name, v] : parts) {
    if (static_cast<int64_t>(v.size()) > s.maxKey) {
      return {"", corekit::Errorf("参数[%s]过长(最多%d字节)", name, s.maxKey)};
    }
    // The zero byte ends each part, so ("ab","c") and ("a","bc") give different keys.
    key.append(v).push_back('\0');
  }
  std::shared_ptr<KvItem> item = kvlst.Get(key, s.cache_expire);
  {
    std::lock_guard lock(item->mu);
    // A default Uptime marks an entry that has not been read yet. It is tested on its own because
    // the age computed from it would mean nothing.
    const bool never = item->Uptime == corekit::SteadyTime{};
    if (!never && corekit::SteadyNow() - item->Uptime < s.cache_expire) return {item->Val.value_or(""), item->Err};
  }
  // The item's lock is already released here, so a slow query does not block others on it.
  // Requests that find the same key expired at the same moment therefore each run the read.
  auto [err, text] = read();
  kvlst.Store(key, item, err ? std::nullopt : std::optional<std::string>(text), err);
  return {err ? "" : text, err};
}

std::pair<db_utils::SqlRowsPtr, corekit::Error> DbReaderBase::queryRows(db_utils::DBHelper& h,
                                                                        const std::string& sql) const {
  return QueryCapped(h, sql, snap().maxRows);
}

void DbReaderBase::replyFailure(PrjHttpUtils::HttpRec& rec, bool raw, const corekit::Error& err) {
  const std::string text = db_utils::ReplyErrorText(err, PlugId);
  if (raw) {
    rec.ResponseText("err:" + text);
  } else {
    rec.ResponseJSONValues("code", -1, "msg", text);
  }
}

plgnet::HttpResult DbReaderBase::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", -1);
  if (type == 99) {
    wrapper::SuperValue st = wrapper::NewSVObject();
    if (hasCache()) {
      // The snapshot must be taken before the lock below: snap locks the same mutex, which is not
      // recursive, so the reverse order would deadlock.
      const Settings s = snap();
      std::lock_guard lock(mu_);
      // The count is in nanoseconds, the unit of cache_expire, so 3 seconds is passed as
      // 3000000000.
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
    rec.ResponsePage(plgbase::IndexPage({{"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}}));
  }
  return {};
}

namespace {

// Runs the reader's query; logs a failure.
template <class Fn>
std::pair<corekit::Error, std::string> ReadWith(DbReaderBase& r, const std::string& datasource, const std::string& sql,
                                                const Fn& read) {
  // The connection lives until this function returns, so read has to turn its rows into text
  // before it ends.
  RequestDB db(datasource, false);
  auto [err, text] = read(db);
  if (err) {
    // The log receives the full statement with the server's error, while the caller gets the error
    // alone.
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

// A number other than 1, 2 or 3 leaves the value unchanged.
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
    auto [rows, err] = queryRows(db.h, sql);
    if (err) return {err, ""};
    // A result with more than one column, or without a row, gives an empty value and no error, and
    // cached stores it as a success. Of several rows the first one counts.
    if (rows->Columns().size() != 1 || !rows->Next()) return {{}, ""};
    return {{}, db_utils::SqlValue{rows->Values()[0]}.AsString("")};
  });
  // Runs after a failure too, with an empty value, so the status page shows the last statement
  // tried.
  setLastQuery(r.second, sql);
  return r;
}

void PlgDbReader::onGet(PrjHttpUtils::HttpRec& rec) {
  const std::string id = rec.QryAsString("id", "");
  const std::string type = rec.QryAsString("type", "");
  const bool raw = rec.QryAsInt("rawflag", 0) == 1;
  if (id.empty()) {
    replyFailure(rec, raw, corekit::NewError("请指定id"));
    return;
  }
  // The cache holds the value as read. The "repl_" replacements below change this request's copy,
  // so they need no place in the key.
  auto [value, err] = cached({{"id", id}, {"type", type}}, [&] { return ReadVar(id, type); });
  const int64_t max = snap().maxReply;
  if (!err) err = ReplyFits(value.size(), max);
  rec.RangeURLParam([&](const std::string& k, const std::string& v) {
    // A parameter named just "repl_" has no text to search for and is skipped, as are the
    // remaining ones once a limit was exceeded.
    if (err || k.size() <= 5 || k.compare(0, 5, "repl_") != 0) return !err;
    const std::string_view from = std::string_view(k).substr(5);
    // Each replacement is measured before it is made.
    if (!(err = ReplyFits(ReplacedSize(value, from, v), max))) value = Replaced(value, from, v);
    return !err;
  });
  if (err) {
    replyFailure(rec, raw, err);
  } else if (raw) {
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
    auto [rows, err] = queryRows(db.h, sql);
    if (err) return {err, ""};
    std::string out;
    while (!err && rows->Next()) {
      const auto& row = rows->Values();
      // A row without a value column gives no line.
      if (row.size() < 2) continue;
      const std::string name = db_utils::SqlValue{row[0]}.AsString("");
      if (name.empty()) continue;
      const std::string v = Encoded(db_utils::SqlValue{row[1]}.AsString(""), encode);
      // Counts the newline only between lines. After "a:1" (3 bytes), name "bc", separator ":" and
      // value "22" add 1+2+1+2 = 6, and "a:1\nbc:22" is 9 bytes long.
      const size_t line = (out.empty() ? 0 : 1) + name.size() + kvsep.size() + v.size();
      if ((err = ReplyFits(out.size() + line, s.maxReply))) break;
      if (!out.empty()) out += "\n";
      out.append(name).append(kvsep).append(v);
    }
    // Past the limit the lines gathered so far are discarded, so a caller gets a complete list or
    // an error.
    return {err, err ? "" : out};
  });
  setLastQuery(r.second, sql);
  return r;
}

void PlgDbVarlstReader::onGet(PrjHttpUtils::HttpRec& rec) {
  const std::string type = rec.QryAsString("type", "");
  const bool raw = rec.QryAsInt("rawflag", 0) == 1;
  const int64_t encode = rec.QryAsInt("encode", 0);
  std::string kvsep = rec.QryAsString("kvsep", ":");
  // An empty separator is replaced before the key is made, so "kvsep=" and "kvsep=:" share one
  // cache entry.
  if (kvsep.empty()) kvsep = ":";
  if (type.empty()) {
    if (raw) {
      rec.ResponseText("err");
    } else {
      rec.ResponseJSONValues("code", -1, "msg", "请指定id");
    }
    return;
  }
  const std::string enc = std::to_string(encode);
  // Separator and encoding belong in the key because they shape the stored text.
  auto [v, err] = cached({{"type", type}, {"kvsep", kvsep}, {"encode", enc}},
                         [&] { return ReadVar(type, kvsep, encode); });
  if (err) {
    replyFailure(rec, raw, err);
  } else if (raw) {
    rec.ResponseText(v);
  } else {
    rec.ResponseJSONValues("code", 0, "val", v);
  }
}

// --- db.table2list ---

void PlgDbTable2List::reloadMore(const wrapper::SuperValue& conf) {
  // A configuration without "fieldMap" keeps the earlier map, unlike the other settings, which
  // return to defaults. To clear the map the setting has to be present and empty.
  if (!conf.Exists("fieldMap")) return;
  const std::string text = conf.StringByName("fieldMap", "");
  std::lock_guard lock(mapMu_);
  // The source text is remembered so that an unchanged map is not parsed again.
  if (text == fieldMapStr) return;
  fieldMap.clear();
  fieldMap.ParseKVPairsEx(text, "=", ";", false);
  fieldMapStr = text;
}

void PlgDbTable2List::onGet(PrjHttpUtils::HttpRec& rec) {
  const Settings s = snap();
  plgdb::SqlTemplate t(s.selsql, db_utils::GetDatasourceDBType(s.datasource));
  rec.RangeURLParam([&](const std::string& k, const std::string& v) {
    // Accepts names such as "repl_$id$" whose marker "$id$" occurs in the SQL. The length must
    // exceed 7 because "repl_$$" has no name between the signs.
    if (k.size() > 7 && k.compare(0, 5, "repl_") == 0 && k[5] == '$' && k.back() == '$' && t.Contains(k.substr(5))) {
      // Cuts the bare name out: "repl_$id$" has 9 characters, so 2 are taken from position 6,
      // giving "id".
      t.Replace(k.substr(6, k.size() - 7), v);
    }
    return true;
  });
  const std::string sql = t.Text();
  RequestDB db(s.datasource, false);
  auto [rows, err] = queryRows(db.h, sql);
  if (err) {
    LogWarnMessage(corekit::Sprintf("sql:%s, err:%s", sql, err.Error()));
    replyFailure(rec, false, err);
    return;
  }
  corekit::StrMap map;
  {
    std::lock_guard lock(mapMu_);
    // Works on a copy, so a reload can replace the map while this request goes on.
    map = fieldMap;
  }
  std::vector<std::string> columns;
  for (const std::string& c : rows->Columns()) columns.push_back(MapColumn(map, c));
  // The size is reckoned from the rows and the mapped names before any JSON is built, so an
  // oversized reply costs no tree in memory.
  if (corekit::Error ferr = ReplyFits(RowsJSONBytes(*rows, columns, true), s.maxReply)) {
    replyFailure(rec, false, ferr);
    return;
  }
  wrapper::SuperValue list = wrapper::NewSVArray();
  while (rows->Next()) {
    wrapper::SuperValue obj = list.AppendObject();
    const auto& values = rows->Values();
    for (size_t i = 0; i < values.size() && i < columns.size(); i++) SetCell(obj, columns[i], values[i], true);
  }
  // An empty result is written out as "[]", so the client gets an array in that case too.
  rec.ResponseText(list.Length() == 0 ? "[]" : list.AsJSONBytesEx(false, true));
}

}  // namespace dbs
