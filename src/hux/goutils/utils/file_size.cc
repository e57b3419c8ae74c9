#include "hux/goutils/utils/file_size.h"

#include "corekit/format.h"

namespace utils {

std::string HumanFilesizeU(uint64_t n) {
  static const struct {
    int64_t unit;
    const char* format;
  } kUnits[] = {{TB, "%.2f TB "}, {GB, "%.2f GB "}, {MB, "%.2f MB "}, {KB, "%.2f KB "}};
  double size = static_cast<double>(n);
  for (const auto& u : kUnits) {
    double scaled = size / static_cast<double>(u.unit);
    if (scaled > 1) return corekit::Sprintf(u.format, scaled);
  }
  return corekit::Sprintf("%d B", n);
}

std::string HumanFilesize(int64_t n) { return HumanFilesizeU(static_cast<uint64_t>(n)); }

}  // namespace utils
