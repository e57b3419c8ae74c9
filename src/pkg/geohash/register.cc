/*
 * Enters the package's two create functions in the factory by name, once per process even when
 * several threads call at the same time.
 */
#include "pkg/geohash/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "pkg/geohash/cell_maker.h"
#include "pkg/geohash/gga_decoder.h"

namespace geohash {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    factory::RegisterCreateFunc("cell.geohash", CreateCellGeoHashMaker);
    factory::RegisterCreateFunc("ggadecoder.geohash", CreateGeoHashGGADecoder);
  });
}

}  // namespace geohash
