#include "hux/plg/plgutils/plug_maker_mix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "corekit/clock.h"
#include "corekit/factory/factory.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/url_form.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/wrapper/text_table.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/definition_keys.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/plgnet/trace_mask.h"
#include "hux/plg/plgutils/tree_reply.h"

namespace plgutils {

namespace {

// Why the document is no plugin list; empty when it is one.
std::string notAList(const wrapper::SuperValue& doc) {
  if (doc.IsArray()) return {};
  if (!doc.IsObject()) return "顶层不是数组或对象";
  auto list = doc.ValueByName("list");
  if (!list) return "顶层是对象, 没有\"list\"成员(应为插件定义的数组, 或{\"list\":[...]})";
  return list.IsArray() ? std::string() : "\"list\"成员不是数组";
}

}  // namespace

DbPlglMakerMix::~DbPlglMakerMix() { Close(); }

void DbPlglMakerMix::holdEvtNode(std::string& heldName, evthub::EvtNodePtr& held, const std::string& name) {
  if (name == heldName) return;
  if (held) evthub::DefaultEvtHub().ReleasesEvtNode(heldName);
  held = name.empty() ? nullptr : evthub::DefaultEvtHub().CheckGetEvtNode(name, true);
  heldName = name;
}

bool DbPlglMakerMix::runHook(const evthub::EvtNodePtr& node, const wrapper::SuperValue& v) {
  if (!node) return true;
  bool flag = true;
  node->Execute(0, {std::any(v), std::any(&flag)});
  return flag;
}

void DbPlglMakerMix::releaseHooks() {
  std::lock_guard lock(mu_);
  holdEvtNode(rowcmdid, rowcmd, "");
  holdEvtNode(jsonPreprocId, jsonPreprocCmd, "");
  if (srcPlg) srcPlg->Release();
}

std::string DbPlglMakerMix::fillTemplate(const std::string& templ, int64_t ver, const wrapper::SuperValue& el) const {
  std::string text = templ;
  if (!el.IsObject()) return text;
  el.Range([&text, ver](std::string_view key, const wrapper::SuperValue& v) {
    std::string val = v.IsObject() || v.IsArray() ? v.AsJSONBytesEx(false, true) : v.String();
    if (ver > 0) {
      plgbase::ReplaceEvery(text, corekit::Sprintf("[%s]", std::string(key)), val);
      return true;
    }
    plgbase::ReplaceEvery(text, corekit::Sprintf("$$%s$$", std::string(key)), val);
    plgbase::ReplaceEvery(text, corekit::Sprintf("\"$$[%s]$$\"", std::string(key)), val.empty() ? "{}" : val);
    return true;
  });
  return text;
}

void DbPlglMakerMix::LogInfoMessage(const std::string& msg) { plgbase::LogToHistory(*msglst, plugID, false, msg); }

void DbPlglMakerMix::LogWarnMessage(const std::string& msg) { plgbase::LogToHistory(*msglst, plugID, true, msg); }

corekit::Error DbPlglMakerMix::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  bool changed = false, first = false;
  {
    std::lock_guard lock(mu_);
    if (!configured) {
      configured = first = true;
      startuptime = corekit::Now();
      msglst->ConfigMaxSize(1024);
    }
    holdEvtNode(rowcmdid, rowcmd, conf.StringByName("row-proc", ""));
    holdEvtNode(jsonPreprocId, jsonPreprocCmd, conf.StringByName("json-preproc", ""));
    templ_parse_ver = conf.AsInt64("templ-parse-ver", 0);
    checkremove_flag = conf.AsInt64("checkremove-flag", 1);
    if (conf.Exists("conf_templ")) {
      conf_templ = conf.StringByName("conf_templ", "");
      if (templ_parse_ver > 0) conf_templ = utils::ReplacePlaceholder(conf_templ, "$$", "$$");
    }
    if (!srcPlg) srcPlg = plgbase::NewInnerPlug2(shared_from_this());
    srcPlg->ReloadConf(conf.ValueByName("srcPlg"));
    srcPlgArgs = utils::ReplacePlaceholder(conf.StringByName("srcPlgArgs", ""), "$$", "$$");
    changed = src_.Take(conf);
    changed = TakeNamedText(conf, "filename-text", filenameText) || changed;
  }
  if (first) runs_.StartFor(plugID, weak_from_this());
  runs_.Configure(conf, changed);
  return {};
}

void DbPlglMakerMix::innerDo() {
  runs_.Gate([this] { readSource(); });
}

void DbPlglMakerMix::readSource() {
  ListSources src;
  std::string textFile, plgArgs;
  std::shared_ptr<plgbase::InnerPlug> plg;
  bool startupWindow = false;
  {
    std::lock_guard lock(mu_);
    plg = srcPlg;
    plgArgs = srcPlgArgs;
    src = src_;
    textFile = filenameText;
    startupWindow = corekit::Now().Sub(startuptime) < 10 * corekit::Second;
  }
  if (startupWindow) LogInfoMessage("开始加载数据");
  std::string msg;
  corekit::ObjectPtr source = plg && plg->ReleaseFlag() == 0 ? plg->CheckGetPlug() : nullptr;
  if (source) {
    auto arr = wrapper::NewSVArray();
    if (wrapper::TryFillJsonStatus(source.get(), arr, {std::any(plgArgs)})) {
      innerDoFromJSON(arr);
    } else {
      msg = corekit::Sprintf("[%s][%s]不支持IFillJsonStatus", utils::NowString(), plg->StatusString());
    }
  } else if (src.srcJSON) {
    innerDoFromJSON(src.srcJSON);
  } else if (!src.srctxtData.empty()) {
    innerDoFromJSON(TextRows(src.srctxtData));
  } else if (!textFile.empty()) {
    std::ifstream in(textFile);
    if (!in) {
      msg = corekit::Sprintf("读取文件%s, 异常:%s", textFile, std::string(std::strerror(errno)));
    } else {
      auto arr = wrapper::NewSVArray();
      int64_t n = wrapper::TextReader2SVArray(in, arr);
      innerDoFromJSON(arr);
      msg = corekit::Sprintf("%s,加载成功, 条数:%d", textFile, n);
    }
  } else if (!src.filenameJson.empty()) {
    listFileStep(src.filenameJson);
  } else if (!src.sql.empty()) {
    sqlStep(src.datasource, src.sql, "");
  } else if (!src.url.empty()) {
    urlStep(src.url, "");
  } else {
    msg = corekit::Sprintf("[%s]无法获取配置信息，请检查配置", plugID);
  }
  if (startupWindow) LogInfoMessage("加载完成");
  if (msg.empty()) return;
  std::lock_guard lock(mu_);
  reloadmsg = msg;
}

void DbPlglMakerMix::listFileStep(const std::string& file) {
  std::string name = plgbase::ReplacePlaceholderForFileName(file);
  std::string problem;
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) {
    problem = corekit::Sprintf("[%s]文件不存在:%s, 请创建该文件或修改filename-json", plugID, file);
  } else if (std::filesystem::file_size(name, ec) == 0 && !ec) {
    problem = corekit::Sprintf("获取数据:%s异常, 文件为空", name);
  } else if (auto [doc, err] = wrapper::NewSVFromFile(name); err) {
    problem = corekit::Sprintf("获取数据:%s异常, %s", name, err.Error());
  } else if (std::string why = notAList(doc); !why.empty()) {
    problem = corekit::Sprintf("获取数据:%s异常, 不是插件列表: %s", name, why);
  } else {
    innerDoFromJSON(doc);
  }
  // A lasting problem is told once, not at every run.
  {
    std::lock_guard lock(mu_);
    if (problem == listFileProblem) return;
    listFileProblem = problem;
    reloadmsg = problem;
  }
  if (!problem.empty()) LogWarnMessage(problem);
}

void DbPlglMakerMix::sqlStep(const std::string& ds, const std::string& query, const std::string& saveTo) {
  std::string text = plgbase::ReplacePlaceholderForFileName(query);
  auto [rows, err] = QueryRows(ds, text);
  if (err) {
    utils::AppLogger().WarnTypef(plugID, "获取数据:%s异常, %s", text, utils::MaskSecretText(err.Error()));
    return;
  }
  applyFetched(rows, saveTo);
}

void DbPlglMakerMix::urlStep(const std::string& link, const std::string& saveTo) {
  std::string target = plgbase::ReplacePlaceholderForFileName(link);
  auto [doc, err] = PrjHttpClt::GetUrlAsJSON(target);
  if (err) {
    LogWarnMessage(corekit::Sprintf("获取URL:%s异常, %s", utils::MaskSecretText(target),
                                   utils::MaskSecretText(err.Error())));
    return;
  }
  applyFetched(doc, saveTo);
}

void DbPlglMakerMix::applyFetched(const wrapper::SuperValue& doc, const std::string& saveTo) {
  if (innerDoFromJSON(doc) < 1 || saveTo.empty()) return;
  if (auto werr = wrapper::Value2File(doc.Val(), saveTo, false, false, true)) {
    LogWarnMessage(corekit::Sprintf("保存配置:%s异常, %s", saveTo, werr.Error()));
  }
}

void DbPlglMakerMix::saveToLocal(plgnet::PlgHttpRec& rec) {
  ListSources src;
  {
    std::lock_guard lock(mu_);
    src = src_;
  }
  const std::string& file = src.filenameJson;
  if (file.empty()) return rec.ResponseCodeAndMsg(-1, "未设置本地配置文件, 不能进行本地存储");
  std::string name = plgbase::ReplacePlaceholderForFileName(file);
  if (auto err = corekit::ForceCreateFilePath(name)) return rec.ResponseCodeAndMsg(-1, err.Error());
  if (!src.sql.empty()) {
    sqlStep(src.datasource, src.sql, name);
  } else if (!src.url.empty()) {
    urlStep(src.url, name);
  } else {
    return rec.ResponseCodeAndMsg(-1, "远程加载配置未设定");
  }
  LogInfoMessage("下载配置到本地, from OnHttpStatus");
  rec.ResponseJSONValues("code", 0);
}

void DbPlglMakerMix::ReloadList(const wrapper::SuperValue& list) {
  if (list) innerDoFromJSON(list);
}

int64_t DbPlglMakerMix::innerDoFromJSON(const wrapper::SuperValue& doc) {
  std::lock_guard apply(applyMu_);
  std::string templ;
  int64_t removeFlag, ver;
  evthub::EvtNodePtr listHook, rowHook;
  {
    std::lock_guard lock(mu_);
    templ = conf_templ;
    removeFlag = checkremove_flag;
    ver = templ_parse_ver;
    listHook = jsonPreprocCmd;
    rowHook = rowcmd;
  }
  // A run that ends after the maker was closed applies nothing.
  if (released.load() || !runHook(listHook, doc) || released.load()) return 0;
  wrapper::SuperValue list = doc.IsArray() ? doc : doc.ValueByName("list");
  if (!list || !list.IsArray()) return 0;
  int64_t valid = 0, updated = 0, closed = 0;
  // Dropped definitions are told when they come, not at every run.
  std::set<std::string> dropped, wasDropped;
  {
    std::lock_guard lock(mu_);
    wasDropped.swap(droppedDefs);
  }
  struct KeepDropped {
    DbPlglMakerMix* m;
    std::set<std::string>& dropped;
    ~KeepDropped() {
      std::lock_guard lock(m->mu_);
      m->droppedDefs.swap(dropped);
    }
  } keep{this, dropped};
  for (int64_t i = 0; i < list.Length(); i++) {
    auto el = list.ValueByIndex(i);
    if (!runHook(rowHook, el)) continue;
    if (plgbase::PlugDisabled(el)) continue;
    std::string text = templ.empty() ? plgbase::PlugDefText(el) : fillTemplate(templ, ver, el);
    text = innerReplacePlaceholder(text);
    auto [def, err] = wrapper::NewSVFromBuf(text);
    if (err || !def) {
      LogWarnMessage(corekit::Sprintf("模版解析异常:%s", utils::MaskSecretText(text)));
      continue;
    }
    std::string id = def.StringByName("id", ""), type = def.StringByName("type", "");
    if (id.empty() || type.empty()) {
      dropped.insert(text);
      if (!wasDropped.count(text)) LogWarnMessage(plgbase::DroppedDefinitionText(def, id.empty() ? "id" : "type"));
      continue;
    }
    bool handOver;
    {
      std::lock_guard lock(mu_);
      auto& info = lstPlg[id];
      info.id = id;
      handOver = plgbase::NeedHandOver(info.confstr, text, id, type);
      info.loadflag = 1;
      if (handOver) {
        info.changedlst = static_cast<int8_t>(def.AsInt64("changedlst", 1));
        info.confstr = text;
        info.uptime = corekit::Now().Local();
      }
    }
    if (released.load()) return valid;
    if (handOver) {
      auto res = plgbase::PlgCheckReloadFromJSON(def);
      if (res.err && res.code != plgbase::kPlugStartingCode) LogWarnMessage(corekit::Sprintf("处理插件异常:%s\r\n%s", res.err.Error(), plgnet::MaskedBody(text)));
      updated++;
    }
    valid++;
  }
  if (removeFlag == 1 && !released.load()) {
    std::vector<std::pair<std::string, int8_t>> gone;
    {
      std::lock_guard lock(mu_);
      for (auto it = lstPlg.begin(); it != lstPlg.end();) {
        if (it->second.loadflag == 1) {
          it->second.loadflag = 0;
          ++it;
        } else {
          gone.emplace_back(it->first, it->second.changedlst);
          it = lstPlg.erase(it);
        }
      }
    }
    for (const auto& [id, changedlst] : gone) {
      plgbase::PlgLoadCloseConfEx(id, changedlst);
      closed++;
    }
  }
  if (updated > 0 || closed > 0) {
    LogInfoMessage(corekit::Sprintf("配置有效插件:%d, 加载更新插件:%d, 关闭插件:%d", valid, updated, closed));
  }
  return valid;
}

std::pair<std::any, corekit::Error> DbPlglMakerMix::OnObjectNotify(const std::any&, int64_t event,
                                                                   const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] { Close(); });
}

corekit::Error DbPlglMakerMix::Close() {
  if (released.exchange(true)) return {};
  releaseHooks();
  runs_.Close();
  return {};
}

// Shown on a page: the plugin's status text, not a dump of its fields, and
// the definition with its secrets masked.
std::string DbPlglMakerMix::detailText(const plg_info& info) {
  auto obj = plgbase::FindPlug(info.id);
  return corekit::Sprintf("id:%s\nconf:%s\nuptime:%s\nplgstatus:%s\n", info.id, plgnet::MaskedBody(info.confstr),
                          utils::DateTimeString3(info.uptime), obj ? plgbase::PlugText(obj) : std::string("<nil>"));
}

std::string DbPlglMakerMix::forceReload(const plg_info& info) {
  auto [def, err] = wrapper::NewSVFromBuf(info.confstr);
  if (err || !def) {
    return corekit::Sprintf("plg %s conf json parse err:%s, conf:%s", info.id,
                            err ? err.Error() : std::string("empty"), plgnet::MaskedBody(info.confstr));
  }
  auto res = plgbase::ReloadPlgFromJSON(def);
  if (res.err) {
    return corekit::Sprintf("plg %s conf load err:%s, conf:%s", info.id, res.err.Error(),
                            plgnet::MaskedBody(info.confstr));
  }
  return {};
}

wrapper::SuperValue DbPlglMakerMix::listRows(const std::string& search) {
  auto rows = wrapper::NewSVArray();
  std::lock_guard lock(mu_);
  std::vector<const plg_info*> shown;
  for (const auto& [id, info] : lstPlg) {
    if (id.find(search) != std::string::npos) shown.push_back(&info);
  }
  // Newest first; the same second by id.
  std::sort(shown.begin(), shown.end(), [](const plg_info* a, const plg_info* b) {
    if (a->uptime.Unix() != b->uptime.Unix()) return a->uptime.Unix() > b->uptime.Unix();
    return a->id < b->id;
  });
  int64_t sn = 0;
  for (const plg_info* info : shown) {
    auto row = rows.AppendObject();
    row.SetKeyInt("sn", sn++);
    row.SetKeyString("id", info->id);
    row.SetKeyString("uptime", utils::DateTimeString2(info->uptime));
    const std::string id = corekit::QueryEscape(info->id);
    PrjHttpUtils::SetLinksCell(row, "opera", {{"status?type=2&id=" + id, "detail"}, {"status?type=3&id=" + id, "reload"}}, "");
  }
  return rows;
}

wrapper::SuperValue DbPlglMakerMix::statusObject() {
  auto st = wrapper::NewSVObject();
  std::lock_guard lock(mu_);
  st.SetKeyInt("templ-parse-ver", templ_parse_ver);
  if (srcPlg && srcPlg->GetPlg()) {
    st.SetKeyString("srcPlg", srcPlg->StatusString());
    st.SetKeyString("srcPlgArgs", srcPlgArgs);
  }
  if (!src_.datasource.empty()) st.SetKeyString("sql", corekit::Sprintf("[%s]:%s", src_.datasource, src_.sql));
  st.SetKeyString("url", utils::MaskSecretText(src_.url));
  st.SetKeyString("file-json", src_.filenameJson);
  st.SetKeyString("file-text", filenameText);
  st.SetKeyString("reloadmsg", reloadmsg);
  st.SetKeyString("now", utils::NowString());
  return st;
}

plgnet::HttpResult DbPlglMakerMix::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 96) {
    innerDo();
    LogInfoMessage("重置配置, from OnHttpStatus");
    rec.ResponseJSONValues("code", 0);
  } else if (type == 95) {
    saveToLocal(rec);
  } else if (type == 2 || type == 3) {
    std::string id = rec.QryAsString("id", "");
    std::optional<plg_info> info;
    {
      std::lock_guard lock(mu_);
      if (auto it = lstPlg.find(id); it != lstPlg.end()) info = it->second;
    }
    std::string failure = info && type == 3 ? forceReload(*info) : std::string();
    if (id.empty()) {
      rec.ResponseBuf("param id is empty!!!");
    } else if (!info) {
      rec.ResponseBuf("plg " + id + " info is not found!");
    } else {
      rec.ResponseBuf(failure.empty() ? detailText(*info) : failure);
    }
  } else if (type == 1) {
    ReplyTree(rec, listRows(rec.QryAsString("searchval", "")), false);
  } else if (type == 99) {
    ReplyTree(rec, statusObject(), true);
  } else if (type == 98) {
    if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else {
    plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                 {"status?type=98&n=100&searchval=", "msglist"},
                                 {"status?type=96", "reload"},
                                 {"status?type=95", "save2local"},
                                 {"status?type=1&searchval=", "lst"},
                                 {"status?type=2&id=", "detail"},
                                 {"status?type=3&id=", "forcereload-item"}});
  }
  return {};
}

std::pair<std::any, corekit::Error> CreateDbPlglMakerMixFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<DbPlglMakerMix>(args);
}

void RegisterPlugMakerMix() { factory::RegisterCreateFunc("utils.plug.maker.mix", CreateDbPlglMakerMixFunc); }

}  // namespace plgutils
