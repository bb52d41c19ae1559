// SPDX-License-Identifier: MIT
// The writers are below the programs that write pictures: writers/ cannot see cli/.
#include "cli/options.h"
