// The utilities package's plugin types. Call from the starting thread
// before plugins load; calling again does nothing.
#pragma once

namespace plgutils {

// The utility plugins, the region lookup "gis.region" first and
// "utils.app.vars" last.
void Register();

}  // namespace plgutils
