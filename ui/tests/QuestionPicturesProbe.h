#pragma once

#include "ui/QuestionPictures.h"

namespace kvetlor {

// What tests and benchmarks look at inside the quiz window's photographs.
struct QuestionPicturesProbe {
    static PicturePreparer& preparer(QuestionPictures& pictures) { return *pictures.preparer_; }
};

} // namespace kvetlor
