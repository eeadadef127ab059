#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvetlor {

// Files larger than this are refused before they are read: no photograph comes near it.
inline constexpr std::uintmax_t MaxPictureFileBytes = std::uintmax_t{512} << 20;

// Reads the whole file at path. When path does not exist, the one entry beside it whose name
// differs only in ASCII case is read instead ("0.JPG" for "0.jpg"; the first in byte order if
// several). Only a regular file is read; a directory, FIFO or device is refused without reading.
// Throws PictureError("Cannot open file "<absolute path>". <reason>").
std::vector<std::uint8_t> ReadPictureFile(const std::filesystem::path& path);

// The path as text for the user, in UTF-8: as it is when it is UTF-8, else decoded from the
// character set the desktop names for file names (G_FILENAME_ENCODING) or Windows-1250.
std::string DisplayName(const std::filesystem::path& path);

// The message for a file that cannot be opened or read, for the system error number err.
std::string CannotOpenMessage(const std::filesystem::path& path, int err);

// Whether path's extension names a JPEG picture ("jpg" or "jpeg", any case).
bool HasJpegExtension(const std::filesystem::path& path);

} // namespace kvetlor
