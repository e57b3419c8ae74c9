#include "hux/plg/plgutils/app_vars.h"

#include <vector>

#include "corekit/clock.h"
#include "corekit/factory/factory.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgutils/var_texts.h"

namespace plgutils {

PlgUtilAppVars::~PlgUtilAppVars() { reloadTimer.Close(); }

void PlgUtilAppVars::cleanLocked() {
  for (const auto& [name, entry] : lst) {
    if (entry.kind == VarEntry::kURL) entry.item->Detach();
    // List names keep their values: the list's own sweep removes them.
    if (entry.kind != VarEntry::kList) factory::RemoveVar(name);
  }
  lst.clear();
}

corekit::Error PlgUtilAppVars::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  bool first = false;
  {
    std::lock_guard lock(mu_);
    if (!configured) {
      configured = first = true;
      msglst->ConfigMaxSize(1024);
    }
    cleanLocked();
    if (auto vars = conf.ValueByName("vars"); vars.IsObject()) {
      vars.Range([this, &vars](std::string_view key, const wrapper::SuperValue&) {
        std::string name(key), text = vars.StringByName(key, "");
        factory::RegisterVar(name, std::any(text));
        lst[name] = {VarEntry::kFixed, text, nullptr};
        return true;
      });
    }
  }
  std::vector<std::pair<std::string, std::string>> urls;
  if (auto fromURL = conf.ValueByName("varsfromurl"); fromURL.IsObject()) {
    fromURL.Range([&urls, &fromURL](std::string_view key, const wrapper::SuperValue&) {
      urls.emplace_back(std::string(key), fromURL.StringByName(key, ""));
      return true;
    });
  }
  // Fetched outside the lock; one that fails now is not tried again until
  // the next configuration.
  for (const auto& [name, link] : urls) {
    auto item = std::make_shared<VarFromURLItem>(msglst, name, link);
    if (!item->Reload()) continue;
    std::lock_guard lock(mu_);
    factory::RegisterVar(name, std::any(item->Value()));
    lst[name] = {VarEntry::kURL, "", item};
  }
  {
    std::lock_guard lock(mu_);
    varlsturl = conf.StringByName("varlst-url", "");
    if (conf.Exists("varlst-prefix")) {
      std::string prefix = conf.StringByName("varlst-prefix", "");
      // A new prefix registers the whole list again under the new names.
      if (prefix != varlstprefix) {
        varlstprefix = std::move(prefix);
        varlstval.clear();
      }
    }
  }
  reloadList();
  if (first) reloadTimer.Start([this] { ReloadFromURLs(); });
  reloadTimer.ConfigInterval(conf.AsFloat64("varsfromurl-reload-interval-secs", 10));
  return {};
}

void PlgUtilAppVars::ReloadFromURLs() {
  if (closed_.load()) return;
  std::vector<std::shared_ptr<VarFromURLItem>> items;
  {
    std::lock_guard lock(mu_);
    for (const auto& [name, entry] : lst) {
      if (entry.kind == VarEntry::kURL) items.push_back(entry.item);
    }
  }
  for (const auto& item : items) {
    if (!item->Reload()) continue;
    std::lock_guard lock(mu_);
    // A configuration meanwhile may have dropped the variable.
    auto it = lst.find(item->key);
    if (it != lst.end() && it->second.item == item) factory::RegisterVar(item->key, std::any(item->Value()));
  }
  reloadList();
}

void PlgUtilAppVars::reloadList() {
  std::string link;
  {
    std::lock_guard lock(mu_);
    link = varlsturl;
  }
  if (link.empty()) return;
  auto [err, text] = GetUrlVarRawValue(link);
  if (err) {
    msglst->LogMsg("varlst reload err, url:%s, err:%s", utils::MaskSecretText(link), utils::MaskSecretText(err.Error()));
    return;
  }
  std::lock_guard lock(mu_);
  // A configuration meanwhile moved the list elsewhere: this text is stale.
  if (link == varlsturl) applyListLocked(text);
}

void PlgUtilAppVars::applyListLocked(const std::string& text) {
  if (text == varlstval) return;
  varlstval = text;
  varlstlastchanged = corekit::Now();
  msglst->LogMsg("varlst val has changed:%s", ShownVarList(text));
  for (auto& line : ParseVarList(text, varlstprefix)) {
    if (line.err) {
      msglst->LogMsg("varlst decode err, key:%s, err:%s", line.name, line.err.Error());
    } else {
      factory::RegisterVar(line.name, std::any(line.value));
    }
    lst[line.name] = {VarEntry::kList, "", nullptr};
    lst_varlst[line.name] = 1;
  }
  for (auto it = lst_varlst.begin(); it != lst_varlst.end();) {
    if (it->second == 1) {
      it->second = 0;
      ++it;
      continue;
    }
    factory::RemoveVar(it->first);
    lst.erase(it->first);
    it = lst_varlst.erase(it);
  }
}

std::pair<std::any, corekit::Error> PlgUtilAppVars::OnObjectNotify(const std::any&, int64_t event,
                                                                   const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] { Close(); });
}

corekit::Error PlgUtilAppVars::Close() {
  if (closed_.exchange(true)) return {};
  reloadTimer.Close();
  {
    std::lock_guard lock(mu_);
    cleanLocked();
  }
  return PlgBase::Close();
}

std::pair<std::any, corekit::Error> CreatePlgUtilAppVarsFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgUtilAppVars>(args);
}

}  // namespace plgutils
