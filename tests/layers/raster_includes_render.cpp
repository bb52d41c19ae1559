// Pictures are below the build: raster/ cannot see render/.
#include "render/build.h"
