/*
 * Enters the package's plugins, request handlers and one function into the global factory under
 * fixed names, by which configuration can ask for them. The plugin settings are declared before
 * the first type is registered. The names are what existing configuration refers to, so changing
 * one breaks it.
 */
#include "vek-plugs/dbs/register.h"

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plug_create.h"
#include "vek-plugs/dbs/dbs_plg.h"
#include "vek-plugs/dbs/plug_settings.h"
#include "vek-plugs/dbs/query_handles.h"
#include "vek-plugs/dbs/readers.h"
#include "vek-plugs/dbs/redirect_handle.h"
#include "vek-plugs/dbs/write_handles.h"

namespace dbs {
namespace {

// The handler is converted to the common object pointer before it goes into the any, because an
// any gives back only the exact type that was stored.
template <class H>
std::pair<std::any, corekit::Error> NewHandle(const corekit::Args&) {
  return {corekit::ObjectPtr(std::make_shared<H>()), {}};
}

}  // namespace

void Register() {
  // A function-local static is initialised once even when threads call together; the others wait
  // until it is done.
  static const bool once = [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("plgs.dbs", plgbase::CreatePlugWithID<DbsPlg>);
    factory::RegisterCreateFunc("dbs.handle.exec", NewHandle<DbsHandle_Exec>);
    factory::RegisterCreateFunc("dbs.handle.insert", NewHandle<DbsHandle_Insert>);
    factory::RegisterCreateFunc("dbs.handle.update", NewHandle<DbsHandle_Update>);
    factory::RegisterCreateFunc("dbs.handle.dss.update", NewHandle<DbsHandle_DSSUpdate>);
    factory::RegisterCreateFunc("dbs.handle.fdt.update", NewHandle<DbsHandle_FdtUpdate>);
    factory::RegisterCreateFunc("dbs.handle.query", NewHandle<DbsHandle_Query>);
    factory::RegisterCreateFunc("dbs.handle.queryval", NewHandle<DbsHandleQueryVal>);
    factory::RegisterCreateFunc("dbs.handle.web.query", NewHandle<DbsHandle_WebQuery>);
    factory::RegisterCreateFunc("dbs.handle.fdt.query", NewHandle<DbsHandle_FdtQuery>);
    factory::RegisterCreateFunc("dbs.handle.redirect", NewHandle<DbsHandle_Redirect>);
    // Wrapped as DbsFunc explicitly, for the same exact-type reason: a bare function pointer would
    // be another type inside the any.
    factory::RegisterVar("dbs.type.exec", std::any(DbsFunc(Dbs_Exec)));
    factory::RegisterCreateFunc("db.datasource", plgbase::CreatePlugWithID<PlgDataSourceMgr>);
    factory::RegisterCreateFunc("db.reader", plgbase::CreatePlugWithID<PlgDbReader>);
    factory::RegisterCreateFunc("db.varlst.reader", plgbase::CreatePlugWithID<PlgDbVarlstReader>);
    factory::RegisterCreateFunc("db.table2list", plgbase::CreatePlugWithID<PlgDbTable2List>);
    return true;
  }();
  (void)once;
}

}  // namespace dbs
