#include "vek-plugs/gnss/mphandler/plg_caster_mp_handle.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/time_text.h"
#include "hux/goutils/gnss/source_table.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace mphandler {
namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size())) {
    text.replace(p, from.size(), to);
  }
  return text;
}

// The twelfth ";" field as a number; 0 when it is none or missing.
int8_t nmeaField(std::string_view line) {
  for (int i = 0; i < 11; i++) {
    size_t p = line.find(';');
    if (p == std::string_view::npos) return 0;
    line.remove_prefix(p + 1);
  }
  return static_cast<int8_t>(corekit::ParseInt64(line.substr(0, line.find(';')), 10).value_or(0));
}

}  // namespace

corekit::Error PlgCasterMpHandle::ReloadConf(const wrapper::SuperValue& conf) {
  std::unique_lock lock(lk);
  bool changed = false;
  wrapper::SuperValue list = conf ? conf.ValueByName("list") : wrapper::SuperValue();
  if (list) {
    list.Range([&](std::string_view, const wrapper::SuperValue& v) {
      const std::string id = v.StringByName("id", "");
      auto [it, added] = mplst.try_emplace(id);
      mpHandleItem& item = it->second;
      changed = changed || added;
      v.CheckExistsIntFunc("show", [&](int64_t show) {
        if (show == item.showflag) return;
        item.showflag = show;
        changed = true;
      });
      if (v.Exists("srcText")) {
        std::string text = replaceAll(v.StringByName("srcText", ""), "$id$", id);
        if (text != item.srcText) {
          item.srcText = std::move(text);
          if (std::count(item.srcText.begin(), item.srcText.end(), ';') >= 11) item.nmeaFlag = nmeaField(item.srcText);
          changed = true;
        }
      }
      v.CheckExistsIntFunc("sn", [&](int64_t sn) {
        if (sn == item.sn) return;
        item.sn = sn;
        changed = true;
      });
      item.attr = v.StringByName("attr", "");
      item.loadflag = true;
      return true;
    });
  }
  for (auto it = mplst.begin(); it != mplst.end();) {
    if (it->second.loadflag) {
      it->second.loadflag = false;
      ++it;
    } else {
      it = mplst.erase(it);
      changed = true;
    }
  }
  if (changed) rebuildBodyLocked();
  return {};
}

void PlgCasterMpHandle::rebuildBodyLocked() {
  std::vector<std::pair<int64_t, const std::string*>> shown;
  for (const auto& [id, item] : mplst) {
    if (item.showflag == 1) shown.emplace_back(item.sn, &id);
  }
  // By order number, then by id (the map's order).
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string body;
  for (const auto& [sn, id] : shown) {
    const mpHandleItem& item = mplst.at(*id);
    if (!item.srcText.empty()) {
      body += item.srcText;
    } else {
      body += corekit::Sprintf("STR;%s;%s;UNKOWN;UNKOWN;0;UNKOWN;misc;CHN;0;0;%d;1;;none;%s;N;0;;;", *id, *id,
                               int64_t{item.nmeaFlag}, "B");
    }
    body += "\r\n";
  }
  srcBodyText = std::move(body);
}

bool PlgCasterMpHandle::MpExists(const std::string& mp) {
  std::shared_lock lock(lk);
  return mplst.count(mp) > 0;
}

std::string PlgCasterMpHandle::GetMpAttr(const std::string& mp) {
  std::shared_lock lock(lk);
  auto it = mplst.find(mp);
  return it == mplst.end() ? "" : it->second.attr;
}

std::any PlgCasterMpHandle::GetMpData(const std::string& mp) { return GetMpAttr(mp); }

std::string PlgCasterMpHandle::GetSourcetableBodyText() {
  std::shared_lock lock(lk);
  return srcBodyText;
}

std::string PlgCasterMpHandle::GetSourceTable(const corekit::StrMap* args) {
  std::string caption = corekit::Sprintf("Ntrip_SX_Ntrip_1.0_%s/1.0", plgbase::BuildTime());
  if (args && args->count("serverCaption")) caption = args->at("serverCaption");
  return gnss::BuildSourceTableTextWithDate(GetSourcetableBodyText(), caption);
}

plgnet::HttpResult PlgCasterMpHandle::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  switch (rec.QryAsInt("type", 0)) {
    case 99: {
      wrapper::SuperValue v = wrapper::NewSVObject();
      v.SetKeyString("now", corekit::NowString());
      plgnet::ReplyStatusObject(rec, v, true);
      break;
    }
    case 98:
      if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
      break;
    case 1:
      plgnet::ReplyEmptyList(rec);
      break;
    default:
      plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                   {"status?type=98&n=100&searchval=", "msglist"},
                                   {"status?type=1&n=100&searchval=", "lst"}});
  }
  return {};
}

void PlgCasterMpHandle::LogInfoMessage(const std::string& text) {
  plgbase::LogToHistory(*msglst, GetPlugID(), false, text);
}

void PlgCasterMpHandle::LogWarnMessage(const std::string& text) {
  plgbase::LogToHistory(*msglst, GetPlugID(), true, text);
}

std::pair<std::any, corekit::Error> CreatePlgCasterMpHandle(const corekit::Args& args) {
  auto p = plgbase::NewPlugWithID<PlgCasterMpHandle>(args);
  p->RealPlg = p;
  return {corekit::ObjectPtr(p), {}};
}

}  // namespace mphandler
