// Set-up of the database service plugins: the process-wide cap on open
// connection handles and the creation function of "db.base".
#pragma once

namespace plgdb {

// Once per process; later calls do nothing.
void Register();

}  // namespace plgdb
