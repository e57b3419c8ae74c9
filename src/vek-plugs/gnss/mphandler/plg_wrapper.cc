#include "vek-plugs/gnss/mphandler/plg_wrapper.h"

#include "corekit/strmap.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/registry.h"

namespace mphandler {

std::shared_ptr<MpHandler> PlgWrapper::CheckGetPlg() {
  std::lock_guard lock(lk);
  if (closedflag) return nullptr;
  const auto* rel = dynamic_cast<plgbase::IPlugin_IsRelease*>(plg.get());
  if (!plg || (rel && rel->IsRelease())) plg = plgbase::FindPlug(id);
  auto* h = dynamic_cast<MpHandler*>(plg.get());
  return h ? std::shared_ptr<MpHandler>(plg, h) : nullptr;
}

std::any PlgWrapper::GetMpData(const std::string& mp) {
  auto h = CheckGetPlg();
  return h ? h->GetMpData(mp) : std::any();
}

std::string PlgWrapper::GetSourceTable(const corekit::StrMap* args) {
  auto h = CheckGetPlg();
  return h ? h->GetSourceTable(args) : "";
}

bool PlgWrapper::MpExists(const std::string& mp) {
  auto h = CheckGetPlg();
  return !h || h->MpExists(mp);
}

corekit::Error PlgWrapper::Close() {
  std::lock_guard lock(lk);
  closedflag = true;
  plg.reset();
  return {};
}

std::pair<std::any, corekit::Error> CreatePlgWrapper(const corekit::Args& args) {
  corekit::StrMap conf;
  if (!args.empty()) {
    if (const auto* m = std::any_cast<corekit::StrMap>(&args[0])) {
      conf = *m;
    } else if (const auto* t = std::any_cast<std::string>(&args[0])) {
      conf.URLFormDecode(*t);
    }
  }
  return {corekit::ObjectPtr(std::make_shared<PlgWrapper>(conf.StringByName("id", ""))), {}};
}

}  // namespace mphandler
