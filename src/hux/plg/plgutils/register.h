// The utilities package's plugin types. Call from the starting thread
// before plugins load; calling again does nothing.
#pragma once

namespace plgutils {

// "utils.plug.maker.mix", "utils.app.vars", "utils.app.ctrl" and
// "utils.extract.list".
void Register();

}  // namespace plgutils
