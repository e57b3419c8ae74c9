#include "hux/plg/plgutils/extract_list.h"

#include "corekit/format.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/channel_probe.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/plgutils/tree_reply.h"

namespace plgutils {

namespace {

std::string NamedText(const wrapper::SuperValue& conf, std::string_view key) {
  return utils::ReplacePlaceholder(conf.StringByName(key, ""), "$$", "$$");
}

// An object, or a text holding one, with named values replaced in its
// text; anything else is no template.
wrapper::SuperValue ItemTemplate(const wrapper::SuperValue& v) {
  std::string text = v.IsObject() ? v.AsJSONBytesEx(false, false) : v.IsString() ? v.String() : std::string();
  auto [templ, err] = wrapper::NewSVFromBuf(utils::ReplacePlaceholder(text, "$$", "$$"));
  return !err && templ.IsObject() ? templ : wrapper::SuperValue();
}

}  // namespace

corekit::Error PlgExtractList::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  auto self = std::static_pointer_cast<PlgExtractList>(shared_from_this());
  bool first = false, changed = false;
  {
    std::lock_guard lock(mu_);
    if (!configured) {
      configured = first = true;
      msglst->ConfigMaxSize(1024);
      srcPlg = plgbase::NewInnerPlug2(self);
      outputPlg = plgbase::NewInnerPlug2(self);
    }
    if (conf.Exists("item-templ")) itemTempl = ItemTemplate(conf.ValueByName("item-templ"));
    if (conf.Exists("item-renamefields")) itemRenameFields = NamedText(conf, "item-renamefields");
    if (conf.Exists("item-removefields")) itemRemoveFields = NamedText(conf, "item-removefields");
    srcPlg->ReloadConf(conf.ValueByName("srcPlg"));
    srcPlgArgs = NamedText(conf, "srcPlgArgs");
    outputPlg->ReloadConf(conf.ValueByName("output"));
    changed = src_.Take(conf);
  }
  if (first) runs_.StartFor(GetPlugID(), std::weak_ptr<PlgExtractList>(self));
  runs_.Configure(conf, changed);
  return {};
}

void PlgExtractList::innerDo() {
  runs_.Gate([this] { readSource(); });
}

void PlgExtractList::readSource() {
  ListSources src;
  std::string args;
  std::shared_ptr<plgbase::InnerPlug> plg;
  {
    std::lock_guard lock(mu_);
    src = src_;
    // The run reshapes its own copy, never the configured list.
    if (src_.srcJSON) src.srcJSON = src_.srcJSON.CloneCache(false);
    args = srcPlgArgs;
    plg = srcPlg;
  }
  corekit::ObjectPtr source = plg && plg->ReleaseFlag() == 0 ? plg->CheckGetPlug() : nullptr;
  if (source) {
    auto [offered, answer] = plgbase::TryDoRequest(source, {std::any(args)});
    if (!offered || !answer.has_value()) return;
    // A tree answered is the source's own: the list step works on a copy.
    const auto* tree = std::any_cast<wrapper::SuperValue>(&answer);
    auto [list, err] = tree ? std::pair{tree->CloneCache(false), corekit::Error()} : wrapper::NewSVFrom(answer, false);
    if (!err && list) innerDoFromJSON(list);
  } else if (src.srcJSON) {
    innerDoFromJSON(src.srcJSON);
  } else if (!src.srctxtData.empty()) {
    innerDoFromJSON(TextRows(src.srctxtData));
  } else {
    // Query, file and URL: a failure is only a warning of the process log.
    std::string what, failure = "获取数据:%s异常, %s";
    std::pair<wrapper::SuperValue, corekit::Error> got;
    if (!src.sql.empty()) {
      what = plgbase::ReplacePlaceholderForFileName(src.sql);
      got = QueryRows(src.datasource, what);
    } else if (!src.filenameJson.empty()) {
      what = plgbase::ReplacePlaceholderForFileName(src.filenameJson);
      got = wrapper::NewSVFromFile(what);
    } else if (!src.url.empty()) {
      what = plgbase::ReplacePlaceholderForFileName(src.url);
      got = PrjHttpClt::GetUrlAsJSON(what);
      failure = "获取URL:%s异常, %s";
    } else {
      return;
    }
    if (got.second) {
      utils::AppLogger().WarnTypef(GetPlugID(), failure, utils::MaskSecretText(what), utils::MaskSecretText(got.second.Error()));
    } else {
      innerDoFromJSON(got.first);
    }
  }
}

void PlgExtractList::ReloadList(const wrapper::SuperValue& list) {
  if (list) innerDoFromJSON(list);
}

void PlgExtractList::innerDoFromJSON(const wrapper::SuperValue& doc) {
  std::lock_guard apply(applyMu_);
  std::string rename, remove;
  wrapper::SuperValue templ;
  std::shared_ptr<plgbase::InnerPlug> output;
  {
    std::lock_guard lock(mu_);
    rename = itemRenameFields;
    remove = itemRemoveFields;
    templ = itemTempl;
    output = outputPlg;
  }
  wrapper::SuperValue list = doc.IsArray() ? doc : doc.ValueByName("list");
  if (!list || !list.IsArray()) return;
  for (int64_t i = 0; i < list.Length(); i++) {
    auto item = list.ValueByIndex(i);
    if (!item.IsObject()) continue;
    if (!remove.empty()) item.RemoveFields(remove);
    if (!rename.empty()) item.RenameByFields(rename);
    if (templ) item.CopyFromIfNotExists(templ);
  }
  std::string text = list.AsJSONBytesEx(true, false);
  {
    std::lock_guard lock(mu_);
    if (text == lastData) return;
    lastData = std::move(text);
  }
  corekit::ObjectPtr target = output ? output->CheckGetPlug() : nullptr;
  if (auto* receiver = dynamic_cast<wrapper::IReloadList*>(target.get())) receiver->ReloadList(list);
}

std::pair<std::any, corekit::Error> PlgExtractList::OnObjectNotify(const std::any&, int64_t event,
                                                                   const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] { Close(); });
}

corekit::Error PlgExtractList::Close() {
  if (closed_.exchange(true)) return {};
  runs_.Close();
  std::shared_ptr<plgbase::InnerPlug> source, output;
  {
    std::lock_guard lock(mu_);
    source = srcPlg;
    output = outputPlg;
  }
  if (source) source->Release();
  if (output) output->Release();
  return PlgBase::Close();
}

wrapper::SuperValue PlgExtractList::statusObject() {
  std::shared_ptr<plgbase::InnerPlug> source;
  ListSources src;
  std::string args;
  {
    std::lock_guard lock(mu_);
    source = srcPlg;
    src = src_;
    args = srcPlgArgs;
  }
  auto st = wrapper::NewSVObject();
  st.SetKeyInt("templ-parse-ver", 0);
  if (source && source->CheckGetPlug()) {
    st.SetKeyString("srcPlg", source->StatusString());
    st.SetKeyString("srcPlgArgs", args);
  }
  if (!src.datasource.empty()) st.SetKeyString("sql", corekit::Sprintf("[%s]:%s", src.datasource, src.sql));
  st.SetKeyString("url", utils::MaskSecretText(src.url));
  st.SetKeyString("file", src.filenameJson);
  st.SetKeyString("now", utils::NowString());
  return st;
}

plgnet::HttpResult PlgExtractList::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 99) {
    ReplyTree(rec, statusObject(), true);
  } else if (type == 98) {
    if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 2) {
    std::string last;
    {
      std::lock_guard lock(mu_);
      last = lastData;
    }
    rec.ResponseBuf(last);
  } else if (type != 1) {
    plgnet::ReplyIndexPage(
        rec, {{"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}, {"status?type=2", "lastRaw"}});
  }
  return {};
}

std::pair<std::any, corekit::Error> CreatePlgExtractListFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgExtractList>(args);
}

}  // namespace plgutils
