/*
 * Sizes the frame buffer a thread adapts packets into.
 */
#include "capture_batch.h"

namespace wlandec::capture {

// A repeated call zeroes the whole buffer again.
void PrepareScratch(Scratch* scratch) { scratch->frame.assign(kAdaptedCapacity, 0); }

}  // namespace wlandec::capture
