// The open's values for the save: they are the converters' input, and live
// with them (convert/conversion_state.h).
#pragma once

#include "convert/conversion_state.h"
