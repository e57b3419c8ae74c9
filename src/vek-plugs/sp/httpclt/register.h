// Registration of the HTTP polling node.
#pragma once

namespace httpclt {

// "sp.httpclt" (key: the whole map, every key ascending; its own keys:
// the node's settings). Call once at package set-up; later calls do
// nothing.
void Register();

}  // namespace httpclt
