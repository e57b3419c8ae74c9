// Set-up of the database endpoint package: "plgs.dbs" and its handler
// types, the function "dbs.type.exec", the datasource loader and the
// readers.
#pragma once

namespace dbs {

// Once per process; later calls do nothing.
void Register();

}  // namespace dbs
