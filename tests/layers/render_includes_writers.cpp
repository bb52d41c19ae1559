// SPDX-License-Identifier: MIT
// The build makes pictures and writes no files: render/ cannot see writers/.
#include "writers/bmp_writer.h"
