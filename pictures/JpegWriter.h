#pragma once

// The JPEG writer is the sample set's (samples/JpegWriter.h): the program never writes one. This
// name stays only while the window tests include the writer by it.
#include "samples/JpegWriter.h"
