#include "hux/plg/plgdb/register.h"

#include "corekit/factory/factory.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgdb/plg_db_base.h"
#include "hux/plg/plgdb/plug_settings.h"

namespace plgdb {

void Register() {
  static const bool once = [] {
    db_utils::ConfigDBConnBlock(32);
    DeclarePlugSettings();
    factory::RegisterCreateFunc("db.base", plgbase::CreatePlugWithID<PlgDBBase>);
    return true;
  }();
  (void)once;
}

}  // namespace plgdb
