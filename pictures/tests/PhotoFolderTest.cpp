// The look through a chosen folder before a round: its layout, its usable photographs and what
// the teacher is told, on folders made here.
#include "pictures/PhotoFolder.h"

#include "Fixtures.h"
#include "pictures/PictureFile.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace kvetlor {
namespace {

using testing::Bytes;
namespace fs = std::filesystem;

// Catalogue indices, which are also the file numbers of the obr/ layout: index 11 goes with
// obr/0/11.jpg.
constexpr int JetelLucni = 1;
constexpr int Tolice = 11;

// Encoded on the first call and kept, so the thousands of files written below share one encoding.
const Bytes& Photo() {
    static const Bytes photo = EncodeJpeg(testing::Quadrants(16, 16));
    return photo;
}

// Cases write into plant folders they never create, so they rely on WriteBytes to make the missing
// parents.
void Write(const fs::path& file, const Bytes& bytes = Photo()) {
    WriteBytes(file, bytes);
}

// Stands in for the rules of plant names, which have tests of their own: a catalogue name in any
// ASCII case, and "Jetel lucni" without its accents. The nearest plant of any other name is
// Tolice.
PlantMatch LooseMatch(std::string_view name) {
    // Folds only the letters A to Z and leaves the bytes of accented letters alone: "jetel luční"
    // matches "Jetel luční", but a name with a capital Č or Í would not.
    const auto lower = [](std::string_view text) {
        std::string s(text);
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    // Compared with its case: "jetel lucni" does not match here, nor in the loop, and ends as
    // None.
    if (name == "Jetel lucni")
        return {NameMatch::WithoutAccents, JetelLucni};
    for (int item = 0; item < ItemCount; ++item)
        if (lower(name) == lower(ItemNames[static_cast<std::size_t>(item)]))
            return {NameMatch::Exact, item};
    // A name that matches nothing still carries a plant, which the summary offers as its
    // suggestion.
    return {NameMatch::None, Tolice};
}

// The survey on a thread of its own, so that one that hangs (on opening a FIFO without a writer)
// fails its test instead of holding it: nothing when it takes longer than limit.
std::optional<FolderSurvey> SurveyWithin(const fs::path& folder,
                                         PlantNameMatcher match = MatchPlantName,
                                         std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The detached thread may outlive this call when the limit passes, so the promise is shared
    // and the lambda copies folder and match. A reference to a local here would dangle.
    auto result = std::make_shared<std::promise<FolderSurvey>>();
    std::future<FolderSurvey> done = result->get_future();
    std::thread([result, folder, match] {
        result->set_value(SurveyFolder(folder, match));
    }).detach();
    // Leaving early does not wait for the thread: the future of a promise, unlike one from
    // std::async, does not block when it is destroyed.
    if (done.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return done.get();
}

// Compares paths as the bytes they are stored in, so names that are not UTF-8 can be checked
// exactly and order counts.
std::vector<std::string> Names(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const fs::path& path : paths)
        names.push_back(path.native());
    return names;
}

// One kind of bad input in a plant folder: the folder made under chosen (outside is beside it,
// out of the chosen folder), and what the survey must make of it.
struct BadInput {
    const char* name;
    // Called once chosen/Tolice exists. The outside folder is only a path at that point; a case
    // that needs it writes it itself. It may skip or fail the test.
    std::function<void(const fs::path& chosen, const fs::path& outside)> make;
    int plant = Tolice;
    // How many photographs of plant, and some of them (all, where they are few).
    std::size_t photoCount = 0;
    // Only looked up one by one, so the total in photoCount is what catches a photograph too many.
    std::vector<std::string> photos;
    // How many bad files, and some of them with their reasons.
    std::size_t badCount = 0;
    // Path relative to the chosen folder, then the exact reason, without the full stop the summary
    // adds.
    std::vector<std::pair<std::string, std::string>> bad;
    // What the summary must say besides.
    std::vector<std::string> summary;
};

// Lets GoogleTest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& out, const BadInput& input) {
    return out << input.name;
}

class PlantFolderBadInput : public ::testing::TestWithParam<BadInput> {};

// Each case builds its folder, has it surveyed within the time limit and compares the album, the
// bad files and the summary with its row of the table.
TEST_P(PlantFolderBadInput, IsToldAboutAndNeverHolds) {
    const BadInput& input = GetParam();
    const testing::TempDir dir;
    const fs::path chosen = dir.path() / "fotky";
    // Made for every case, so the layout is PlantFolders even where no usable photograph is left,
    // and the links and the FIFO have a folder to be created in.
    fs::create_directories(chosen / "Tolice");
    input.make(chosen, dir.path() / "venku");
    // ASSERT and GTEST_SKIP inside make return only from the lambda, so the test has to stop here
    // itself or it would survey a half-made folder.
    if (IsSkipped() || HasFatalFailure())
        return;

    const std::optional<FolderSurvey> survey = SurveyWithin(chosen, LooseMatch);
    ASSERT_TRUE(survey) << "the survey did not finish";
    EXPECT_EQ(survey->layout, FolderSurvey::Layout::PlantFolders);
    const std::vector<std::string> photos = Names(survey->album.photographs(input.plant));
    // The totals and the named samples work together: of 9,000 photographs two are looked up, and
    // the count answers for the rest.
    EXPECT_EQ(photos.size(), input.photoCount);
    for (const std::string& photo : input.photos)
        EXPECT_NE(std::find(photos.begin(), photos.end(), photo), photos.end()) << photo;

    EXPECT_EQ(survey->badFiles.size(), input.badCount);
    const std::string summary = SurveySummary(*survey, "fotky");
    for (const auto& bad : input.bad) {
        // The search below uses bad.first because C++17 does not let a lambda capture a structured
        // binding such as file.
        const auto& [file, reason] = bad;
        const auto found = std::find_if(
            survey->badFiles.begin(), survey->badFiles.end(),
            [&bad](const FolderSurvey::BadFile& b) { return b.file.native() == bad.first; });
        ASSERT_NE(found, survey->badFiles.end()) << file;
        EXPECT_EQ(found->reason, reason) << file;
        // A long list is cut short in the summary, so a single file is looked for there only when
        // all of them fit; the case with 1,000 checks the closing count through input.summary.
        if (input.badCount <= 10) {
            EXPECT_NE(summary.find("„" + DisplayName(file) + "“: " + reason + "."),
                      std::string::npos)
                << summary;
        }
    }
    for (const std::string& text : input.summary)
        EXPECT_NE(summary.find(text), std::string::npos) << summary;
}

// Padded to five digits, so that byte order is also number order: 9 gives IMG_00009.jpg, before
// IMG_00010.jpg.
std::string Numbered(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
    return name;
}

Bytes Text() {
    const std::string text = "Nákupní seznam\n";
    return {text.begin(), text.end()};
}

// The fields stand in the order of BadInput. In the first row i % 10 == 9 picks 9, 19 and so on to
// 9,999: 1,000 text files, which leaves 9,000 photographs, and 990 bad files beyond the ten the
// summary shows.
const BadInput BadInputs[] = {
    {"TenThousandFiles",
     [](const fs::path& chosen, const fs::path&) {
         // Every tenth is not a JPEG.
         for (int i = 0; i < 10'000; ++i)
             Write(chosen / "Tolice" / Numbered(i), i % 10 == 9 ? Text() : Photo());
     },
     Tolice,
     9'000,
     {"Tolice/IMG_00000.jpg", "Tolice/IMG_09998.jpg"},
     1'000,
     {{"Tolice/IMG_00009.jpg", "není to soubor JPEG"}},
     {"… a dalších 990 nepoužitelných souborů."}},
    {"NamesNotUtf8",
     [](const fs::path& chosen, const fs::path&) {
         // Windows-1250: "červený.jpg", and a folder "Jetel luční" that names no plant so.
         Write(chosen / "Tolice" / "\xe8\x65rven\xfd.jpg");
         // A hex escape runs on through every hex digit after it. The n here ends \xe8, but the e
         // in the name above would not, which is why it is spelled \x65.
         Write(chosen / "Jetel lu\xe8n\xed" / "a.jpg");
     },
     Tolice,
     1,
     {"Tolice/\xe8\x65rven\xfd.jpg"},
     0,
     {},
     {"Název složky „Jetel luční“ neodpovídá žádné rostlině. Myslíte „Tolice“?"}},
    {"LinkToAFileInside",
     [](const fs::path& chosen, const fs::path&) {
         // Kept in a hidden folder, which is not surveyed itself, so the photograph can be reached
         // only through the two links.
         Write(chosen / ".zdroj" / "a.jpg");
         // A relative target is resolved from the folder of the link, so this one climbs out of
         // Tolice and stays inside the chosen folder. The next link reaches the same file by its
         // full path.
         fs::create_symlink("../.zdroj/a.jpg", chosen / "Tolice" / "odkaz.jpg");
         fs::create_symlink(chosen / ".zdroj" / "a.jpg", chosen / "Tolice" / "absolutni.jpg");
     },
     Tolice,
     // Two names of one file: one photograph.
     1,
     {},
     0,
     {},
     {}},
    {"LinkOutOfTheFolder",
     [](const fs::path& chosen, const fs::path& outside) {
         // The target is a good photograph, so only its place can make the survey refuse the
         // links.
         Write(outside / "a.jpg");
         Write(chosen / "Tolice" / "b.jpg");
         fs::create_symlink(outside / "a.jpg", chosen / "Tolice" / "ven.jpg");
         // Two steps up from fotky/Tolice is the temporary folder, where the test puts venku. The
         // link leaves the chosen folder although its text is relative.
         fs::create_symlink("../../venku/a.jpg", chosen / "Tolice" / "ven2.jpg");
     },
     Tolice,
     1,
     {"Tolice/b.jpg"},
     2,
     {{"Tolice/ven.jpg", "odkaz vede mimo vybranou složku"},
      {"Tolice/ven2.jpg", "odkaz vede mimo vybranou složku"}},
     {}},
    {"LinkLoop",
     [](const fs::path& chosen, const fs::path&) {
         // a.jpg and b.jpg point at each other and sam.jpg at itself, so following them never
         // arrives at a file. All three count as bad, and Tolice is left without a photograph.
         fs::create_symlink("b.jpg", chosen / "Tolice" / "a.jpg");
         fs::create_symlink("a.jpg", chosen / "Tolice" / "b.jpg");
         fs::create_symlink("sam.jpg", chosen / "Tolice" / "sam.jpg");
     },
     Tolice,
     0,
     {},
     3,
     {{"Tolice/a.jpg", "odkazy tvoří smyčku"}, {"Tolice/sam.jpg", "odkazy tvoří smyčku"}},
     {"Ve složce „fotky“ chybí fotografie těchto rostlin:"}},
    {"FifoNamedJpeg",
     [](const fs::path& chosen, const fs::path&) {
         // Opening a FIFO to read waits for a writer, and none comes here: a survey that opened it
         // would run into the limit of SurveyWithin.
         ASSERT_EQ(::mkfifo((chosen / "Tolice" / "roura.jpg").c_str(), 0644), 0);
         // A link to it is not opened either.
         fs::create_symlink("roura.jpg", chosen / "Tolice" / "odkaz.JPG");
     },
     Tolice,
     0,
     {},
     2,
     {{"Tolice/roura.jpg", "není obyčejný soubor"}, {"Tolice/odkaz.JPG", "není obyčejný soubor"}},
     {}},
    {"DeviceNamedJpeg",
     [](const fs::path& chosen, const fs::path&) {
         // A zero device read would give "not a JPEG"; unopened, it is no regular file.
         if (::mknod((chosen / "Tolice" / "nuly.jpg").c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0)
             GTEST_SKIP() << "no device nodes here";
     },
     Tolice,
     0,
     {},
     1,
     {{"Tolice/nuly.jpg", "není obyčejný soubor"}},
     {}},
    {"PlantNamedTwice",
     [](const fs::path& chosen, const fs::path&) {
         // Three folders for one plant, whose photographs are put together. The first two differ
         // only in case and match exactly; only the third gets a line in the summary. The file
         // system has to tell case apart.
         Write(chosen / "Jetel luční" / "a.jpg");
         Write(chosen / "jetel luční" / "b.jpg");
         Write(chosen / "Jetel lucni" / "c.jpg");
     },
     JetelLucni,
     3,
     {"Jetel luční/a.jpg", "jetel luční/b.jpg", "Jetel lucni/c.jpg"},
     0,
     {},
     {"Složka „Jetel lucni“ je napsaná bez diakritiky; použije se pro rostlinu Jetel luční."}},
    {"UnusableFiles",
     [](const fs::path& chosen, const fs::path&) {
         const fs::path tolice = chosen / "Tolice";
         Write(tolice / "prazdny.jpg", {});
         Write(tolice / "text.jpg", Text());
         const Bytes& photo = Photo();
         // Cut 20 bytes after the place FindMarker gives, so the file begins as a JPEG but stops
         // within its header.
         Write(tolice / "useknuty.JPEG",
               Bytes(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(
                                                        testing::FindMarker(photo, 0xdb) + 20)));
         // Larger than any photograph, sparse: nothing of it is read.
         Write(tolice / "obri.jpg", Photo());
         // One byte over the limit. The file starts with a real photograph, so its size is the
         // only reason to refuse it.
         fs::resize_file(tolice / "obri.jpg", MaxPictureFileBytes + 1);
         // A header that runs on past the first piece read is still a photograph.
         Bytes longHeader = Photo();
         // Adds 240,000 bytes in four segments, because the 16-bit length of a JPEG segment cannot
         // describe them in one.
         for (int i = 0; i < 4; ++i)
             longHeader = testing::InsertSegment(longHeader, 0xe2, Bytes(60'000, 0x20));
         Write(tolice / "dlouha-hlavicka.jpg", longHeader);
     },
     Tolice,
     1,
     {"Tolice/dlouha-hlavicka.jpg"},
     4,
     {{"Tolice/prazdny.jpg", "prázdný soubor"},
      {"Tolice/text.jpg", "není to soubor JPEG"},
      {"Tolice/useknuty.JPEG", "poškozená hlavička JPEG"},
      {"Tolice/obri.jpg", "soubor je příliš velký"}},
     {}},
    {"IgnoredSilently",
     [](const fs::path& chosen, const fs::path&) {
         const fs::path tolice = chosen / "Tolice";
         Write(tolice / "a.jpeg");
         // Text under a name that is not a JPEG's, and then under a hidden one. Reading either
         // would add a bad file, and the case expects none.
         Write(tolice / "popis.txt", Text());
         Write(tolice / ".skryty.jpg", Text());
         // Good photographs in folders inside Tolice, one of them named like a JPEG. Going down
         // into them would raise the count above one, and the folder itself is not reported as a
         // bad file.
         Write(tolice / "podslozka" / "b.jpg");
         Write(tolice / "slozka.jpg" / "c.jpg");
         Write(chosen / ".skryta" / "d.jpg");
         // Lies beside the plant folders, not in one, so it is not looked at even though its name
         // ends in .jpg.
         Write(chosen / "poznamky.jpg", Text());
     },
     Tolice,
     1,
     {"Tolice/a.jpeg"},
     0,
     {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Survey, PlantFolderBadInput, ::testing::ValuesIn(BadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& input) {
                             // Becomes the last part of the test's name, so each name in the table
                             // must be unique and made of letters, digits or underscores.
                             return std::string(input.param.name);
                         });

// Every catalogue file of the obr/ layout under chosen, but those in left.
void WriteSets(const fs::path& chosen, const std::vector<fs::path>& left = {}) {
    // Writes only the pairs for which the catalogue has a picture. Paths in left must come from
    // PicturePath too, since they are compared as they stand.
    for (const PictureSet set : PictureSets)
        for (int item = 0; item < ItemCount; ++item)
            if (HasPicture(set, item) &&
                std::find(left.begin(), left.end(), PicturePath(set, item)) == left.end())
                Write(chosen / PicturePath(set, item));
}

TEST(SurveyLayout, SetsFindCaseVariantsMissingAndBadFiles) {
    const testing::TempDir dir;
    const fs::path& chosen = dir.path();
    const fs::path jetel0 = PicturePath(PictureSet::Set0, JetelLucni);
    const fs::path tolice0 = PicturePath(PictureSet::Set0, Tolice);
    // Item 4 has a photograph in set 0 only.
    const fs::path only4 = PicturePath(PictureSet::Set0, 4);
    // Item 2 loses its files in sets 2 and 3, one missing and one empty, and keeps the one in set
    // 0.
    const fs::path hrachor2 = PicturePath(PictureSet::Set2, 2);
    const fs::path hrachor3 = PicturePath(PictureSet::Set3, 2);
    const fs::path first3 = PicturePath(PictureSet::Set3, 5);
    // What is left out makes room for what follows: tolice0 for its case variants alone, first3
    // for the FIFO, as mkfifo fails on an existing name. The other two simply stay missing.
    WriteSets(chosen, {tolice0, only4, hrachor2, first3});
    // Beside the exact obr/0/1.jpg, which wins. The two variants of 11 have no exact name beside
    // them.
    Write(chosen / "obr/0/1.JPG");
    Write(chosen / "obr/0/11.JPG");
    Write(chosen / "obr/0/11.Jpg");
    // Overwrites the good photograph from WriteSets with an empty file.
    Write(chosen / hrachor3, {});
    ASSERT_EQ(::mkfifo((chosen / first3).c_str(), 0644), 0);

    const std::optional<FolderSurvey> survey = SurveyWithin(chosen);
    ASSERT_TRUE(survey) << "the survey did not finish";
    EXPECT_EQ(survey->layout, FolderSurvey::Layout::Sets);
    EXPECT_FALSE(survey->ignoredPlantFolders);
    // tolice0 is not among them, because a variant of its name takes its place.
    EXPECT_EQ(Names(survey->missingFiles), Names({only4, hrachor2}));
    ASSERT_EQ(survey->caseTwins.size(), 2u);
    EXPECT_EQ(survey->caseTwins[0].used, jetel0);
    EXPECT_EQ(survey->caseTwins[0].ignored, "obr/0/1.JPG");
    // Without the exact name, the first variant in byte order, as ReadPictureFile takes it.
    EXPECT_EQ(survey->caseTwins[1].used, "obr/0/11.JPG");
    EXPECT_EQ(survey->caseTwins[1].ignored, "obr/0/11.Jpg");
    // Both are in set 3, item 2 before item 5.
    ASSERT_EQ(survey->badFiles.size(), 2u);
    EXPECT_EQ(survey->badFiles[0].file, hrachor3);
    EXPECT_EQ(survey->badFiles[0].reason, "prázdný soubor");
    EXPECT_EQ(survey->badFiles[1].file, first3);
    EXPECT_EQ(survey->badFiles[1].reason, "není obyčejný soubor");
    // Items 2 and 5 have bad files but other photographs as well, so only the plant that lost its
    // single one is missing.
    EXPECT_EQ(survey->missingPlants, std::vector<int>{4});

    EXPECT_EQ(survey->album.layout(), Album::Layout::Sets);
    // The album gives the catalogue's path, although the disk holds only 11.JPG and 11.Jpg.
    EXPECT_EQ(Names(survey->album.photographs(Tolice)), Names({tolice0}));
    EXPECT_EQ(Names(survey->album.photographs(2)), Names({PicturePath(PictureSet::Set0, 2)}));
    // Two are left after the FIFO in set 3 is dropped.
    EXPECT_EQ(survey->album.photographs(5).size(), 2u);
    EXPECT_FALSE(survey->complete());
}

TEST(SurveyLayout, SetsWinOverPlantFolders) {
    const testing::TempDir dir;
    WriteSets(dir.path());
    Write(dir.path() / "Tolice" / "IMG_1.jpg");
    const std::optional<FolderSurvey> survey = SurveyWithin(dir.path());
    ASSERT_TRUE(survey);
    EXPECT_EQ(survey->layout, FolderSurvey::Layout::Sets);
    EXPECT_TRUE(survey->ignoredPlantFolders);
    // IMG_1.jpg is not added to the photograph from the set.
    EXPECT_EQ(Names(survey->album.photographs(Tolice)),
              Names({PicturePath(PictureSet::Set0, Tolice)}));
    // Complete means that nothing is lacking, not that there is nothing to tell: the ignored plant
    // folder still gives a line below.
    EXPECT_TRUE(survey->complete());
    EXPECT_EQ(SurveySummary(*survey, "x"),
              "Ve složce „x“ je složka obr, proto se složky pojmenované po rostlinách nepoužijí.");
}

TEST(SurveyLayout, PlantFoldersByCatalogueNamesSortedByBytes) {
    const testing::TempDir dir;
    // Written out of order on purpose of the sort: capital letters come before small ones in
    // bytes, so A.jpg is first, then a.JPG, then b.jpg.
    for (const char* name : {"b.jpg", "a.JPG", "A.jpg"})
        Write(dir.path() / "Tolice" / name);
    // The brackets belong to the catalogue name of item 16. This survey uses the real
    // MatchPlantName.
    Write(dir.path() / "(vikev ptačí)" / "IMG_20260614_101512.jpg");
    const std::optional<FolderSurvey> survey = SurveyWithin(dir.path());
    ASSERT_TRUE(survey);
    EXPECT_EQ(survey->layout, FolderSurvey::Layout::PlantFolders);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(Names(survey->album.photographs(Tolice)),
              (std::vector<std::string>{"Tolice/A.jpg", "Tolice/a.JPG", "Tolice/b.jpg"}));
    EXPECT_EQ(Names(survey->album.photographs(16)),
              (std::vector<std::string>{"(vikev ptačí)/IMG_20260614_101512.jpg"}));
    // With photographs for two plants, every other index is expected, in rising order.
    std::vector<int> missing;
    for (int item = 0; item < ItemCount; ++item)
        if (item != Tolice && item != 16)
            missing.push_back(item);
    EXPECT_EQ(survey->missingPlants, missing);
}

TEST(SurveyLayout, NeitherWithoutObrOrAPlantFolder) {
    const testing::TempDir dir;
    const fs::path chosen = dir.path() / "fotky";
    // Four near misses: a name that matches no plant, a hidden folder, a file instead of a folder,
    // and below them a link that leads outside.
    Write(chosen / "Jetel lucny" / "a.jpg");
    Write(chosen / ".Tolice" / "a.jpg");
    Write(chosen / "Tolice.jpg");
    // A plant's name on a link out of the folder.
    Write(dir.path() / "venku" / "a.jpg");
    fs::create_directory_symlink(dir.path() / "venku", chosen / "(vikev ptačí)");
    const std::optional<FolderSurvey> survey = SurveyWithin(chosen, LooseMatch);
    ASSERT_TRUE(survey);
    EXPECT_EQ(survey->layout, FolderSurvey::Layout::Neither);
    // Only the misspelt folder is reported as unmatched; the hidden one, the file and the link are
    // not.
    ASSERT_EQ(survey->unmatched.size(), 1u);
    EXPECT_EQ(survey->unmatched[0].folder, "Jetel lucny");
    EXPECT_EQ(survey->missingPlants.size(), std::size_t{ItemCount});
}

TEST(SurveyLayout, PlantFolderLinkedInsideIsRead) {
    const testing::TempDir dir;
    Write(dir.path() / ".fotky-tolice" / "a.jpg");
    // The target is hidden and names no plant, so the photograph counts only through the link, and
    // the album keeps the link's name in its path.
    fs::create_directory_symlink(".fotky-tolice", dir.path() / "Tolice");
    const std::optional<FolderSurvey> survey = SurveyWithin(dir.path(), LooseMatch);
    ASSERT_TRUE(survey);
    EXPECT_EQ(Names(survey->album.photographs(Tolice)), (std::vector<std::string>{"Tolice/a.jpg"}));
}

TEST(SurveySummaryText, TellsEachFindingInCzech) {
    // Filled by hand, without a folder on disk, so the wording and the order of the lines are
    // tested apart from the survey.
    FolderSurvey survey;
    survey.layout = FolderSurvey::Layout::PlantFolders;
    survey.missingPlants = {Tolice, 16};
    // The same bytes as in the NamesNotUtf8 case; the summary has to show them as readable text.
    survey.badFiles = {{"Tolice/\xe8\x65rven\xfd.jpg", "prázdný soubor"}};
    survey.unmatched = {{"Jetel lucny", JetelLucni}};
    survey.withoutAccents = {{"Vicenec ligrus", 9}};
    EXPECT_EQ(SurveySummary(survey, "/home/jana/Fotky"),
              "Ve složce „/home/jana/Fotky“ chybí fotografie těchto rostlin: Tolice, (vikev "
              "ptačí). V kole budou vynechány.\n"
              "Nelze použít „Tolice/červený.jpg“: prázdný soubor.\n"
              "Složka „Vicenec ligrus“ je napsaná bez diakritiky; použije se pro rostlinu "
              "Vičenec ligrus.\n"
              "Název složky „Jetel lucny“ neodpovídá žádné rostlině. Myslíte „Jetel luční“?");

    FolderSurvey sets;
    sets.layout = FolderSurvey::Layout::Sets;
    // One plant takes the singular sentence, where the two above took the plural.
    sets.missingPlants = {4};
    sets.missingFiles = {"obr/0/4.jpg"};
    // The folder the two names share is told once, and the files by their bare names.
    sets.caseTwins = {{"obr/0/1.jpg", "obr/0/1.JPG"}};
    EXPECT_EQ(SurveySummary(sets, "F"),
              "Ve složce „F“ chybí fotografie rostliny Jetel pochybný. V kole bude vynechána.\n"
              "Chybí soubor „obr/0/4.jpg“.\n"
              "Ve složce „obr/0“ jsou soubory „1.jpg“ i „1.JPG“; použije se „1.jpg“.");

    FolderSurvey neither;
    neither.layout = FolderSurvey::Layout::Neither;
    // Not listed in the summary: without either layout, the one sentence about the layout is all
    // that is told.
    neither.missingPlants = {0, 1, 2};
    EXPECT_EQ(SurveySummary(neither, "F"),
              "Ve složce „F“ není složka obr ani složka pojmenovaná po některé rostlině.");

    FolderSurvey complete;
    complete.layout = FolderSurvey::Layout::Sets;
    // No findings give an empty string, with no heading or line break.
    EXPECT_EQ(SurveySummary(complete, "F"), "");
}

TEST(SurveySummaryText, LongListsShowTheFirstAndCountTheRest) {
    // Up to eleven files each get a line; beyond that ten are shown and the rest counted, so 13
    // gives 10 + 1 lines and a remainder of 3. Czech takes one form for 3 and another for 5, and
    // 9,990 is grouped with a no-break space.
    const struct {
        std::size_t files;
        std::size_t lines;
        std::string last;
    } rows[] = {
        {10, 10, "Nelze použít „9.jpg“: prázdný soubor."},
        // Never "and one more": that one is shown.
        {11, 11, "Nelze použít „10.jpg“: prázdný soubor."},
        {13, 11, "… a další 3 nepoužitelné soubory."},
        {15, 11, "… a dalších 5 nepoužitelných souborů."},
        {10'000, 11, "… a dalších 9\u00a0990 nepoužitelných souborů."},
    };
    for (const auto& row : rows) {
        FolderSurvey survey;
        // No missing plants are set, so each line of the summary comes from the bad files.
        survey.layout = FolderSurvey::Layout::PlantFolders;
        for (std::size_t i = 0; i < row.files; ++i)
            survey.badFiles.push_back({std::to_string(i) + ".jpg", "prázdný soubor"});
        const std::string summary = SurveySummary(survey, "F");
        // Lines are separated by a newline and the last has none, hence the one added.
        EXPECT_EQ(static_cast<std::size_t>(std::count(summary.begin(), summary.end(), '\n')) + 1,
                  row.lines)
            << row.files;
        EXPECT_EQ(summary.substr(summary.rfind('\n') + 1), row.last) << row.files;
    }
}

} // namespace
} // namespace kvetlor
