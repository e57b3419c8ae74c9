// The binary value codecs on any bytes: read into counted nodes and into
// an arena's root, texts copied and shared. What reads is written, and
// the written bytes must read again and write exactly themselves.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "qvsvalue/qv_value.h"

namespace fuzz {

// read(node, bytes, share) -> corekit::Error; write(node, dst).
template <class Read, class Write>
void CheckCodecRoundTrip(std::string_view in, Read read, Write write) {
  using qvsvalue::NewCacheValue;
  using qvsvalue::NewValue;
  using qvsvalue::NodeRef;
  for (const bool arena : {false, true}) {
    for (const bool share : {false, true}) {
      NodeRef v = arena ? NewCacheValue(qvsvalue::kObject) : NewValue(qvsvalue::kObject);
      if (corekit::Error err = read(*v, in, share)) {
        err.Error();
      } else {
        std::string once;
        write(*v, once);
        NodeRef back = NewValue(qvsvalue::kObject);
        Check(!read(*back, once, false), "written bytes read back");
        std::string twice;
        write(*back, twice);
        Check(twice == once, "written bytes read back to the same bytes");
      }
      if (arena) qvsvalue::FreeValue(v.get());
    }
  }
}

}  // namespace fuzz
