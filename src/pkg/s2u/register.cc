/*
 * Binds "cell.s2" to CreateS2CellMaker; call_once lets only the first call register.
 */
#include "pkg/s2u/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "pkg/s2u/cell_maker.h"

namespace s2u {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] { factory::RegisterCreateFunc("cell.s2", CreateS2CellMaker); });
}

}  // namespace s2u
