#pragma once

#include "quiz/Catalogue.h"
#include "samples/Canvas.h"
#include "samples/JpegWriter.h"

#include <cstdint>

namespace kvetlor::samples {

struct PlantDrawing {
    RawImage image;
    // Where the main subject lies: the first inflorescence of a whole plant, the inflorescence
    // in focus of a close-up, the leaf and fruit of a detail.
    Box subject;
};

// Draws item's plant as set shows it (0 the whole plant, 2 the flowers close up, 3 a leaf or
// fruit detail) on a meadow background. The seed varies the details, never the plant's traits.
PlantDrawing DrawPlant(PictureSet set, int item, int width, int height, std::uint64_t seed);

} // namespace kvetlor::samples
