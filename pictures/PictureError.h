#pragma once

#include <stdexcept>

namespace kvetlor {

// A failure the user must be told about; what() is the message as shown, in UTF-8.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kvetlor
