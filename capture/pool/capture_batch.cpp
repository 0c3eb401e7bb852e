#include "capture_batch.h"

namespace wlandec_tool {

void PrepareScratch(Scratch* scratch) { scratch->frame.assign(kAdaptedCapacity, 0); }

}  // namespace wlandec_tool
