// The built-in manufacturer registry of a build that makes none (the index
// generator itself, the fuzzers): it matches no file, so the registry file
// is read as it is.
#include "oui.h"

namespace wlandec::capture {

const OuiBuiltIndex kOuiBuiltIndex = {nullptr, 0, nullptr, 0, -1, 0, 0};

}  // namespace wlandec::capture
