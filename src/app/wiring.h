// Fills the cycle's hooks with the routines of the other folders.
#pragma once

#include "core/context.h"

namespace rd {

// Sets every hook of ctx.hooks whose routine exists in this build.
void wire_routines(Context& ctx);

}  // namespace rd
