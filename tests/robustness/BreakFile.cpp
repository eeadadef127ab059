// Damages one sound JPEG file in place, the way a broken copy or a hand-edited file would, or
// pads it, as cameras' maker notes and embedded previews do.
//   kvetlor_break_file cut-scan|cut-headers|huge-header|padded FILE
#include "Fixtures.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace {

using kvetlor::testing::Bytes;

Bytes damaged(std::string_view kind, Bytes jpeg) {
    namespace t = kvetlor::testing;
    if (kind == "cut-scan") {
        // Halfway through the image data: the top part decodes, the rest is missing.
        const std::size_t scan = t::ScanDataOffset(jpeg);
        jpeg.resize(scan + (jpeg.size() - scan) / 2);
    } else if (kind == "cut-headers") {
        jpeg.resize(t::FindMarker(jpeg, 0xdb) + 20);
    } else if (kind == "huge-header") {
        // 65000 × 65000 pixels claimed by a file of a few kilobytes.
        const std::size_t sof = t::FindMarker(jpeg, 0xc0);
        if (sof == t::NoMarker)
            throw std::runtime_error("no baseline frame header");
        for (std::size_t at : {sof + 5, sof + 7}) {
            jpeg.at(at) = 65000 >> 8;
            jpeg.at(at + 1) = 65000 & 0xff;
        }
    } else if (kind == "padded") {
        // 1.5 MB of comment segments after the start of image: the picture is the same.
        Bytes padded(jpeg.begin(), jpeg.begin() + 2);
        for (int segment = 0; segment < 24; ++segment) {
            constexpr std::size_t length = 0xffff;
            padded.insert(padded.end(), {0xff, 0xfe, length >> 8, length & 0xff});
            padded.insert(padded.end(), length - 2, 'k');
        }
        padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
        return padded;
    } else {
        throw std::runtime_error("unknown damage");
    }
    return jpeg;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s cut-scan|cut-headers|huge-header|padded FILE\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open the file");
        Bytes jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad() || jpeg.empty())
            throw std::runtime_error("cannot read the file");
        kvetlor::WriteBytes(argv[2], damaged(argv[1], std::move(jpeg)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[2], e.what());
        return 1;
    }
    return 0;
}
