// Text is beside pictures, not on them: text/ cannot see raster/.
#include "raster/bitmap.h"
