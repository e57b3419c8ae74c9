#include "hux/plg/plgbase/file_loader.h"

#include "hux/goutils/utils/named_values.h"
#include "hux/plg/plgbase/flag_parse.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_load.h"

namespace plgbase {

void DeclareFileLoaderOptions(utils::FlagSet& set, std::string& file) {
  set.StringVar(&file, "config-file", "", "config-file=app.config.json");
}

corekit::Error PlgFileLoader::ReloadConf(const wrapper::SuperValue&) {
  std::string file;
  TryFlagParse([&](utils::FlagSet& set) { DeclareFileLoaderOptions(set, file); });
  if (file.empty()) return {};
  CheckReloadPlgFormFile(file);
  utils::RegisterFactoryVarFunc("startup.config-file",
                                [file](const std::any&, const corekit::Args&) { return std::any(file); });
  return {};
}

std::pair<std::any, corekit::Error> NewPlgFileLoader(const corekit::Args& args) {
  auto p = NewPlugWithID<PlgFileLoader>(args);
  p->CheckDNA();
  return {corekit::ObjectPtr(p), {}};
}

}  // namespace plgbase
