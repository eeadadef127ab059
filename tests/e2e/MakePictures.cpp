// Writes test photographs, a landscape gradient in a colour of its own per item and photograph,
// so each plant looks different on screen:
//   FOLDER                      every picture the catalogue names, as <FOLDER>/obr/<set>/<item>.jpg
//   --plant-folders FOLDER N... a folder per plant named after it, holding 1 to 5 photographs
//                               named as a phone names them; none for the items N...
#include "quiz/Catalogue.h"
#include "samples/JpegWriter.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Fills a folder with cheap computed photographs in one of two layouts, chosen by the first
// argument. Both layouts get their pixels from the same function, which takes the item and a
// variant number and uses no randomness, so equal arguments give equal pixels. The variant is the
// set's folder number in one layout and the photograph's index in the other.
std::vector<std::uint8_t> Photograph(int item, int variant) {
    kvetlor::RawImage image;
    image.width = 480;
    image.height = 360;
    image.pixels.resize(static_cast<std::size_t>(image.width) *
                        static_cast<std::size_t>(image.height) * 3);
    auto* px = image.pixels.data();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x, px += 3) {
            // Red stays within a byte: at most 127 from the item plus 479 / 4 = 119 gives 246.
            px[0] = static_cast<std::uint8_t>((item * 53) % 128 + x / 4);
            // The variant shifts green by 30, so an item's photographs differ; variant 4 peaks at
            // 120 + 119 = 239.
            px[1] = static_cast<std::uint8_t>(variant * 30 + y / 3);
            px[2] = static_cast<std::uint8_t>((item * 97) % 256);
        }
    return kvetlor::EncodeJpeg(image);
}

void WriteSets(const std::filesystem::path& folder) {
    for (int item = 0; item < kvetlor::ItemCount; ++item)
        for (kvetlor::PictureSet set : kvetlor::PictureSets)
            if (kvetlor::HasPicture(set, item))
                kvetlor::WriteBytes(folder / kvetlor::PicturePath(set, item),
                                    Photograph(item, set.folder()));
}

// Items listed in without are skipped before any write, so no photograph is written for them.
void WritePlantFolders(const std::filesystem::path& folder, const std::vector<int>& without) {
    for (int item = 0; item < kvetlor::ItemCount; ++item) {
        if (std::find(without.begin(), without.end(), item) != without.end())
            continue;
        const std::filesystem::path plant =
            folder / std::string(kvetlor::ItemNames[static_cast<std::size_t>(item)]);
        // The count cycles with the item: item 7 gets 1 + 7 % 5 = 3 photographs, numbered 10 to
        // 12, each name ending in _7.jpg.
        for (int photo = 0; photo < 1 + item % 5; ++photo)
            kvetlor::WriteBytes(plant / ("IMG_20260614_1015" + std::to_string(10 + photo) + "_" +
                                         std::to_string(item) + ".jpg"),
                                Photograph(item, photo));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const bool plants = !args.empty() && args.front() == "--plant-folders";
    if (args.size() != 1 && !(plants && args.size() >= 2)) {
        std::fprintf(stderr, "usage: %s FOLDER | --plant-folders FOLDER [ITEM...]\n", argv[0]);
        return 2;
    }
    try {
        if (!plants) {
            WriteSets(std::filesystem::path(args.front()));
            return 0;
        }
        std::vector<int> without;
        // std::stoi throws on text that doesn't start with a number; the catch below then returns
        // 1 before any photograph is written.
        for (std::size_t i = 2; i < args.size(); ++i)
            without.push_back(std::stoi(std::string(args[i])));
        WritePlantFolders(std::filesystem::path(args[1]), without);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
