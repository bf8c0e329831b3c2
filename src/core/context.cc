// The context is plain data; this unit keeps the header honest (it must compile on its own).
#include "core/context.h"
