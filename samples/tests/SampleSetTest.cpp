#include "samples/SampleSet.h"

#include "samples/Plants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <jpeglib.h>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace kvetlor::samples {
namespace {

namespace fs = std::filesystem;

struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    int firstLumaQuant = 0;
    std::vector<std::uint8_t> pixels;
};

struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// Decodes with libjpeg directly, so these tests stand apart from the picture module.
// Only plain data is created between setjmp and a possible longjmp.
Decoded decode(const std::vector<std::uint8_t>& bytes) {
    Decoded out;
    jpeg_decompress_struct cinfo{};
    ErrorJump err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jumpOut;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out.ok = false;
        return out;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.width = static_cast<int>(cinfo.image_width);
    out.height = static_cast<int>(cinfo.image_height);
    out.components = cinfo.num_components;
    out.progressive = cinfo.progressive_mode != 0;
    out.firstLumaQuant = cinfo.quant_tbl_ptrs[0] ? cinfo.quant_tbl_ptrs[0]->quantval[0] : 0;
    jpeg_start_decompress(&cinfo);
    out.pixels.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height *
                      static_cast<std::size_t>(cinfo.output_components));
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) *
                               static_cast<std::size_t>(cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out.ok = true;
    return out;
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Picture {
    PictureSet set;
    int item;
};

std::vector<Picture> flaggedPictures() {
    std::vector<Picture> pictures;
    for (const PictureSet set : PictureSets)
        for (int item = 0; item < ItemCount; ++item)
            if (HasPicture(set, item))
                pictures.push_back({set, item});
    return pictures;
}

// What tells plants apart at a glance: the colour of the flowers (or fruit) in the subject's
// box, how much of the box they fill, and whether they stand tall or spread wide. Foliage,
// meadow and sky are green- or blue-green-led; every petal colour the plants have (white,
// yellow, pink, purple, violet) and ripe fruit is red-led or neutral.
using Features = std::array<float, 5>;

Features features(const Decoded& image, const Box& box) {
    std::array<double, 3> sum{};
    std::vector<int> xs, ys;
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            const std::uint8_t* p =
                &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(x)) *
                              3];
            if (!(p[0] >= p[1] + 6 || (p[0] > 170 && p[0] + 4 >= p[1])))
                continue;
            for (std::size_t c = 0; c < 3; ++c)
                sum[c] += p[c];
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    if (xs.size() < 16)
        return {};
    const auto span = [](std::vector<int>& v) {
        std::sort(v.begin(), v.end());
        return static_cast<float>(v[v.size() * 95 / 100] - v[v.size() * 5 / 100] + 1);
    };
    const auto n = static_cast<double>(xs.size());
    const float area = static_cast<float>(box.x1 - box.x0) * static_cast<float>(box.y1 - box.y0);
    const float fill = static_cast<float>(n) / area;
    const float aspect = span(ys) / span(xs);
    return {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
            static_cast<float>(sum[2] / n), 200.0f * fill, 60.0f * std::log(aspect)};
}

Box clipped(Box b, int width, int height) {
    return {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, width), std::min(b.y1, height)};
}

float distance(const Features& a, const Features& b) {
    float sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<float>(a.size()));
}

// The set written into a folder of its own, removed at exit.
struct WrittenSet {
    fs::path root = fs::temp_directory_path() / ("kvetlor-samples-" + std::to_string(::getpid()));
    std::vector<fs::path> paths;
    WrittenSet() {
        fs::remove_all(root);
        paths = WriteSampleSet(root);
    }
    ~WrittenSet() { fs::remove_all(root); }
    WrittenSet(const WrittenSet&) = delete;
    WrittenSet& operator=(const WrittenSet&) = delete;
};

// Written once, by the first test that needs it.
const WrittenSet& writtenSet() {
    static const WrittenSet set;
    return set;
}

class SampleSetTest : public ::testing::Test {
protected:
    static const fs::path& root() { return writtenSet().root; }
    static fs::path file(const Picture& p) { return root() / PicturePath(p.set, p.item); }
};

TEST_F(SampleSetTest, WritesExactlyTheCataloguesPictures) {
    std::set<fs::path> expected;
    for (const Picture& p : flaggedPictures())
        expected.insert(PicturePath(p.set, p.item));
    std::set<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root()))
        if (!entry.is_directory())
            found.insert(fs::relative(entry.path(), root()));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(expected.size(), 30u);
    EXPECT_EQ(writtenSet().paths.size(), expected.size());
}

TEST_F(SampleSetTest, EveryPictureDecodesAsABaselineColourPhoto) {
    bool landscape = false, portrait = false, larger = false, smaller = false;
    for (const Picture& p : flaggedPictures()) {
        SCOPED_TRACE(file(p).string());
        const Decoded image = decode(readFile(file(p)));
        ASSERT_TRUE(image.ok);
        const PictureSize size = SampleSize(p.set, p.item);
        EXPECT_EQ(image.width, size.width);
        EXPECT_EQ(image.height, size.height);
        EXPECT_EQ(image.components, 3);
        EXPECT_FALSE(image.progressive);
        // libjpeg's quality 85 scales the first luminance step of 16 down to 5.
        EXPECT_EQ(image.firstLumaQuant, 5);
        landscape |= size.width > size.height;
        portrait |= size.height > size.width;
        larger |= size.width > 409 && size.height > 529;
        smaller |= size.width < 249 && size.height < 529;
    }
    EXPECT_TRUE(landscape && portrait && larger && smaller);
}

// FNV-1a; equal files give equal keys, so a repeat cannot slip through.
std::uint64_t contentKey(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const std::uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ULL;
    return h;
}

TEST_F(SampleSetTest, NoTwoFilesAreTheSame) {
    std::map<std::uint64_t, fs::path> seen;
    for (const Picture& p : flaggedPictures()) {
        const auto [it, fresh] = seen.emplace(contentKey(readFile(file(p))), file(p));
        EXPECT_TRUE(fresh) << file(p) << " repeats " << it->second;
    }
}

TEST_F(SampleSetTest, DrawingIsDeterministic) {
    // The set is drawn on several threads; a picture drawn alone must come out the same.
    for (const Picture p : {Picture{PictureSet::Set3, 8}, Picture{PictureSet::Set2, 13}}) {
        SCOPED_TRACE(file(p).string());
        EXPECT_EQ(EncodeJpeg(DrawSample(p.set, p.item), SampleJpeg), readFile(file(p)));
    }
}

Features featuresOf(const PlantDrawing& drawing) {
    const RawImage& image = drawing.image;
    return features(decode(EncodeJpeg(image, SampleJpeg)),
                    clipped(drawing.subject, image.width, image.height));
}

// Each picture's features and those of fresh drawings of its item (other seeds: other
// position, flower count, background), drawn once for the tests below. Drawn at a third of the
// size (everything scales with the picture) to keep the tests quick.
struct Drawn {
    PictureSet set;
    int item;
    Features own;
    std::vector<Features> redraws;
};

const std::vector<Drawn>& drawnSet() {
    static const std::vector<Drawn> drawn = [] {
        const auto draw = [](PictureSet set, int item, std::uint64_t seed) {
            const PictureSize size = SampleSize(set, item);
            const int divisor = std::max(size.width, size.height) > 600 ? 3 : 1;
            return featuresOf(
                DrawPlant(set, item, size.width / divisor, size.height / divisor, seed));
        };
        std::vector<Drawn> all;
        for (const Picture& p : flaggedPictures()) {
            const std::uint64_t seed = SampleSeed(p.set, p.item);
            Drawn d{p.set, p.item, draw(p.set, p.item, seed), {}};
            for (const std::uint64_t reseed : {977u, 4241u, 7919u})
                d.redraws.push_back(draw(p.set, p.item, seed + reseed));
            all.push_back(std::move(d));
        }
        return all;
    }();
    return drawn;
}

// A fresh drawing of an item must look more like that item's picture than like any other
// item's picture of the set.
TEST_F(SampleSetTest, ARedrawnItemIsRecognisedAmongTheSet) {
    const std::vector<Drawn>& drawn = drawnSet();
    for (const Drawn& d : drawn) {
        for (std::size_t r = 0; r < d.redraws.size(); ++r) {
            const Drawn* nearest = nullptr;
            for (const Drawn& other : drawn)
                if (other.set == d.set && (!nearest || distance(d.redraws[r], other.own) <
                                                           distance(d.redraws[r], nearest->own)))
                    nearest = &other;
            ASSERT_NE(nearest, nullptr);
            EXPECT_EQ(nearest->item, d.item) << "set " << d.set.folder() << ", drawing " << r;
        }
    }
}

// Every two pictures of a set that show different plants must lie well apart. Each pair is
// compared, since two near-copies can each still be nearest to their own redraws. The bar is
// four times what a fresh drawing of one plant typically moves (the median over the whole set).
// Pictures of different sets show different parts of a plant, in different places of the quiz
// window, and are not compared.
TEST_F(SampleSetTest, EveryTwoPlantsOfASetLookApart) {
    const std::vector<Drawn>& drawn = drawnSet();
    std::vector<float> moves;
    for (const Drawn& d : drawn)
        for (const Features& redraw : d.redraws)
            moves.push_back(distance(d.own, redraw));
    std::nth_element(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves.size() / 2),
                     moves.end());
    const float bar = 4 * moves[moves.size() / 2];
    int pairs = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            const Drawn& a = drawn[i];
            const Drawn& b = drawn[j];
            if (a.set != b.set)
                continue;
            ++pairs;
            EXPECT_GT(distance(a.own, b.own), bar)
                << "set " << a.set.folder() << ": items " << a.item << " and " << b.item;
        }
    }
    EXPECT_EQ(pairs, 66 + 105 + 3); // 12, 15 and 3 pictures
}

} // namespace
} // namespace kvetlor::samples
