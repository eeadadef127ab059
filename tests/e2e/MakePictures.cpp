// Writes a photograph for every picture the catalogue names into <folder>/obr/<set>/<item>.jpg:
// a landscape gradient in a colour of its own per item, so each plant looks different on screen.
#include "quiz/Catalogue.h"
#include "samples/JpegWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        for (int item = 0; item < kvetlor::ItemCount; ++item)
            for (kvetlor::PictureSet set : kvetlor::PictureSets) {
                if (!kvetlor::HasPicture(set, item))
                    continue;
                kvetlor::RawImage image;
                image.width = 480;
                image.height = 360;
                image.pixels.resize(static_cast<std::size_t>(image.width) *
                                    static_cast<std::size_t>(image.height) * 3);
                auto* px = image.pixels.data();
                for (int y = 0; y < image.height; ++y)
                    for (int x = 0; x < image.width; ++x, px += 3) {
                        px[0] = static_cast<std::uint8_t>((item * 53) % 128 + x / 4);
                        px[1] = static_cast<std::uint8_t>(set.folder() * 30 + y / 3);
                        px[2] = static_cast<std::uint8_t>((item * 97) % 256);
                    }
                kvetlor::WriteBytes(folder / kvetlor::PicturePath(set, item),
                                    kvetlor::EncodeJpeg(image));
            }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
