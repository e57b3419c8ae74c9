#include "hux/plg/plgutils/gis_region.h"

#include <algorithm>
#include <cctype>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/plgutils/tree_reply.h"

namespace plgutils {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The entries of a region file, or the warning that refuses it.
std::pair<std::vector<wrapper::SuperValue>, std::string> ReadRegionList(const std::string& path) {
  auto [root, err] = wrapper::NewSVFromFile(path);
  if (err) return {{}, corekit::Sprintf("[%s]数据解析异常:%s, 忽略加载", utils::NowString(), err.Error())};
  wrapper::SuperValue list = root.IsObject() ? root.ValueByName("list") : root;
  std::vector<wrapper::SuperValue> entries;
  if (list && (list.IsArray() || list.IsObject())) {
    list.Range([&](std::string_view, const wrapper::SuperValue& v) {
      entries.push_back(v);
      return true;
    });
  }
  if (entries.empty()) return {{}, corekit::Sprintf("[%s]区域数据为空, 忽略加载", utils::NowString())};
  return {std::move(entries), {}};
}

}  // namespace

GisRegionItem::View GisRegionItem::Snapshot() const {
  std::lock_guard lock(mu_);
  return View{sn, state, typelst, region, attr, regionstr, attrstr};
}

bool GisRegionItem::setRegionStr(const std::string& text, const std::function<void()>& invalid) {
  std::lock_guard lock(mu_);
  if (text == regionstr) return false;
  regionstr = text;
  if (text.empty()) {
    region.reset();
    return true;
  }
  auto poly = std::make_shared<gis::Polygon>();
  if (poly->ParseSimpleWKT_XY(text)) {
    poly->SearchBoundRect();
    region = std::move(poly);
  } else if (invalid) {
    invalid();
  }
  return true;
}

void GisRegionItem::setAttr(const wrapper::SuperValue& v) {
  const std::string text = !v ? std::string() : v.IsObject() ? v.AsJSONBytesEx(false, false) : v.String();
  std::lock_guard lock(mu_);
  if (text == attrstr) return;
  attrstr = text;
  auto m = std::make_shared<corekit::StrMap>();
  if (v && v.IsObject()) {
    v.Range([&](std::string_view key, const wrapper::SuperValue& member) {
      (*m)[Lower(std::string(key))] = member.String();
      return true;
    });
  } else if (v) {
    m->ParseKVPairsEx(text, "=", ";", true);
  }
  attr = std::move(m);
}

void GisRegionItem::set(int64_t n, int8_t st, std::string types) {
  std::lock_guard lock(mu_);
  sn = n;
  state = st;
  typelst = std::move(types);
}

void GisRegionPlg::log(bool warn, int8_t level, const std::string& text) {
  if (level < msgShowLvl.load()) return;
  plgbase::LogToHistory(*msglst, GetPlugID(), warn, text);
}

void GisRegionPlg::LogInfoMessage(int8_t level, const std::string& text) { log(false, level, text); }
void GisRegionPlg::LogWarnMessage(int8_t level, const std::string& text) { log(true, level, text); }

void GisRegionPlg::setWarn(std::string text) {
  std::lock_guard lock(mu_);
  last_warn = std::move(text);
}

std::vector<std::shared_ptr<GisRegionItem>> GisRegionPlg::GetRegionlst(const std::string& type) const {
  std::vector<std::pair<int64_t, std::shared_ptr<GisRegionItem>>> found;
  regionlst.Range([&](const std::any&, const std::any& v) {
    auto item = std::any_cast<std::shared_ptr<GisRegionItem>>(v);
    auto view = item->Snapshot();
    if (type.empty() || view.typelst.find(type) != std::string::npos) found.emplace_back(view.sn, std::move(item));
    return true;
  });
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->Id < b.second->Id;
  });
  std::vector<std::shared_ptr<GisRegionItem>> out;
  out.reserve(found.size());
  for (auto& [sn, item] : found) out.push_back(std::move(item));
  return out;
}

std::any GisRegionPlg::GetValue(int64_t code, const corekit::Args& args) {
  if (code != 1 || args.size() < 2) return {};
  const auto* px = std::any_cast<double>(&args[0]);
  const auto* py = std::any_cast<double>(&args[1]);
  const double x = px ? *px : 0, y = py ? *py : 0;
  if (x == 0 || y == 0) return {};
  const auto* type = args.size() > 2 ? std::any_cast<std::string>(&args[2]) : nullptr;
  for (const auto& item : GetRegionlst(type ? *type : std::string())) {
    auto view = item->Snapshot();
    if (view.state != 1 || !view.region || view.region->Xs().size() < 3 ||
        view.region->Xs().size() != view.region->Ys().size() || !view.region->Contain(x, y)) {
      continue;
    }
    return corekit::Args{std::any(item->Id), view.attr ? std::any(*view.attr) : std::any()};
  }
  return {};
}

std::pair<int64_t, bool> GisRegionPlg::loadFile(const std::string& path) {
  auto [entries, warn] = ReadRegionList(path);
  if (!warn.empty()) {
    setWarn(warn);
    return {0, false};
  }
  int64_t next = 0, count = 0;
  for (const auto& e : entries) {
    const std::string id = e.StringByName("id", "");
    if (id.empty()) continue;
    auto item = std::any_cast<std::shared_ptr<GisRegionItem>>(
        regionlst.LoadOrStoreFunc(id, [&id] { return std::any(std::make_shared<GisRegionItem>(id)); }, nullptr));
    const int64_t sn = e.AsInt64("sn", next);
    item->set(sn, static_cast<int8_t>(e.AsInt64("state", 1)), e.StringByName("typelst", ""));
    item->setRegionStr(e.StringByName("region", ""),
                       [this, &id] { LogWarnMessage(1, corekit::Sprintf("[%s]区域数据非法！", id)); });
    item->setAttr(e.ValueByName("attr"));
    item->loadflag.store(1);
    next = sn + 1;
    count++;
  }
  std::vector<std::any> gone;
  regionlst.Range([&](const std::any& k, const std::any& v) {
    auto item = std::any_cast<std::shared_ptr<GisRegionItem>>(v);
    if (item->loadflag.exchange(0) == 0) gone.push_back(k);
    return true;
  });
  for (auto& k : gone) regionlst.Remove(k);
  return {count, true};
}

corekit::Error GisRegionPlg::DownLoad() {
  std::string file, from;
  {
    std::lock_guard lock(mu_);
    file = localfile;
    from = url;
  }
  if (file.empty() || from.empty()) return corekit::NewError("缺少参数, 不能进行下载");
  const auto start = corekit::SteadyNow();
  auto [body, err] = PrjHttpClt::GetUrl(from);
  if (err) return err;
  if (body.empty()) return corekit::NewError(corekit::Sprintf("%s, 返回数据为空", from));
  const std::string tmp = file + ".tmp";
  if (auto e = utils::ForceCreateFilePath(tmp)) return e;
  if (auto [n, e] = utils::NewFileData(tmp, body); e) return e;
  // A download that does not load never replaces the file in use.
  if (auto [entries, warn] = ReadRegionList(tmp); !warn.empty()) {
    std::remove(tmp.c_str());
    return corekit::NewError(corekit::Sprintf("下载数据无法加载:%s", warn));
  }
  if (utils::FileIsExists(file)) {
    if (auto e = utils::RenameFile(file, file + ".bk")) {
      return corekit::NewError(corekit::Sprintf("备份正式文件异常:%s", e.Error()));
    }
  }
  if (auto e = utils::RenameFile(tmp, file)) {
    return corekit::NewError(corekit::Sprintf("重命名到正式配置文件异常:%s", e.Error()));
  }
  LogInfoMessage(1, corekit::Sprintf("[%s]执行下载内插基础数据，耗时:%s", utils::NowString(),
                                     utils::DurationStr((corekit::SteadyNow() - start).count())));
  return {};
}

void GisRegionPlg::ReloadData() {
  std::lock_guard one(reloadMu_);
  const auto start = corekit::SteadyNow();
  std::string file, from;
  {
    std::lock_guard lock(mu_);
    file = localfile;
    from = url;
  }
  int64_t loaded = 0;
  bool done = false;
  if (!file.empty() && utils::FileIsExists(file)) {
    auto [n, ok] = loadFile(file);
    if (ok) loaded = n;
    done = ok;
  }
  if (!done && !from.empty()) {
    if (auto err = DownLoad()) {
      LogWarnMessage(1, err.Error());
      setWarn(err.Error());
    } else {
      auto [n, ok] = loadFile(file);
      if (ok) loaded = n;
      done = true;
    }
  }
  std::string md5 = done ? utils::MD5SumFileText(file) : std::string();
  std::lock_guard lock(mu_);
  if (done) md5sumstr = std::move(md5);
  last_reload_msg = corekit::Sprintf("[%s]执行重载, 成功加载:%d, 有效区域数据:%d，耗时:%s", utils::NowString(), loaded,
                                     regionlst.Count(), utils::DurationStr((corekit::SteadyNow() - start).count()));
}

corekit::Error GisRegionPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    if (!configured) {
      configured = true;
      msglst->ConfigMaxSize(1024);
    }
    msgShowLvl.store(static_cast<int8_t>(conf.AsInt64("msgshowlvl", msgShowLvl.load())));
    std::string u = utils::ReplacePlaceholder(conf.StringByName("url", ""), "$$", "$$");
    if (!u.empty() && u != url) {
      url = std::move(u);
      changed = true;
    }
    std::string f = conf.StringByName("local-file", "");
    if (!f.empty() && f != localfile) {
      localfile = std::move(f);
      changed = true;
    }
  }
  if (changed) ReloadData();
  return {};
}

wrapper::SuperValue GisRegionPlg::listRows(const std::string& search, int64_t n) const {
  auto rows = wrapper::NewSVArray();
  int64_t sn = 0;
  for (const auto& item : GetRegionlst("")) {
    auto view = item->Snapshot();
    if (!search.empty() && item->Id.find(search) == std::string::npos &&
        view.attrstr.find(search) == std::string::npos) {
      continue;
    }
    if (sn > 0 && sn >= n) break;
    auto row = rows.AppendObject();
    row.SetKeyInt("sn", ++sn);
    row.SetKeyString("id", item->Id);
    row.SetKeyString("attr", view.attr ? view.attr->Encode("=", ";") : std::string());
    row.SetKeyString("region", view.regionstr);
    row.SetKeyInt("state", view.state);
    row.SetKeyString("typelst", view.typelst);
    row.SetKeyString("warn", "");
  }
  return rows;
}

wrapper::SuperValue GisRegionPlg::statusObject() const {
  auto st = wrapper::NewSVObject();
  std::lock_guard lock(mu_);
  st.SetKeyString("localfile", localfile);
  st.SetKeyString("url", utils::MaskSecretText(url));
  st.SetKeyInt("region-cnt", regionlst.Count());
  st.SetKeyString("last-warn", last_warn);
  st.SetKeyString("last-reload-msg", last_reload_msg);
  st.SetKeyString("md5file", md5sumstr);
  st.SetKeyString("now", utils::NowString());
  return st;
}

plgnet::HttpResult GisRegionPlg::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 1) {
    ReplyTree(rec, listRows(rec.QryAsString("searchval", ""), rec.QryAsInt("n", 100)), false);
  } else if (type == 90 || type == 95) {
    ReloadData();
    rec.ResponseBuf(R"({"code":0})");
  } else if (type == 96) {
    corekit::Error err = DownLoad();
    ReloadData();
    if (err) {
      auto reply = wrapper::NewSVObject();
      reply.SetKeyInt("code", -1);
      reply.SetKeyString("msg", err.Error());
      rec.ResponseBuf(reply.AsJSONBytesEx(false, false));
    } else {
      rec.ResponseBuf(R"({"code":0})");
    }
  } else if (type == 97) {
    const int64_t lvl = static_cast<int8_t>(rec.QryAsInt("lvl", -1));
    if (lvl != -1) msgShowLvl.store(static_cast<int8_t>(lvl));
    rec.ResponseBuf(corekit::Sprintf("{\"code\":0,\"lvl\":%d}", static_cast<int64_t>(msgShowLvl.load())));
  } else if (type == 98) {
    if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 99) {
    ReplyTree(rec, statusObject(), true);
  } else {
    plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                 {"status?type=98&n=100&searchval=", "msglist"},
                                 {"status?type=97&lvl=", "msgshowlvl"},
                                 {"status?type=96", "downloadAndReload"},
                                 {"status?type=95", "reload"},
                                 {"status?type=1&n=100&searchval=", "lst"}});
  }
  return {};
}

std::pair<std::any, corekit::Error> CreateGnssRegionPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<GisRegionPlg>(args);
}

}  // namespace plgutils
