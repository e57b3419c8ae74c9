// ConnConf: the parts of a connection text
// ("scheme://user:password@host/rest"). Same grammar as corekit::ConnString,
// kept as its own type for the session layer. Parse writes only the parts
// it finds: parse into a fresh record.
#pragma once

#include "corekit/conn_string.h"

namespace vnet {

struct ConnConf : corekit::ConnString {};

}  // namespace vnet
