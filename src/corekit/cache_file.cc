#include "corekit/cache_file.h"

namespace corekit {

Error CacheFile::Close() {
  if (fw) {
    if (fh && !fw->empty()) std::fwrite(fw->data(), 1, fw->size(), fh);
    fw.reset();
  }
  if (fh) {
    std::fclose(fh);
    fh = nullptr;
  }
  return {};
}

}  // namespace corekit
