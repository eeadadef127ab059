// Checks the teachers' guide's table of plants, their Latin names and files against the
// catalogue: the rows between the table's header and its end marker must be exactly the ones the
// catalogue gives, in item order.
// Usage: kvetlor_guide_table GUIDE.md. On a mismatch it prints the rows it expects.
#include "quiz/Catalogue.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ExpectedRows() {
    std::vector<std::string> rows;
    for (int item = 0; item < kvetlor::ItemCount; ++item) {
        const auto index = static_cast<std::size_t>(item);
        std::string row = "| " + std::to_string(item) + " | " +
                          std::string(kvetlor::ItemNames[index]) + " | *" +
                          std::string(kvetlor::LatinNames[index]) + "* |";
        for (kvetlor::PictureSet set : kvetlor::PictureSets)
            row +=
                kvetlor::HasPicture(set, item) ? " `" + std::to_string(item) + ".jpg` |" : " – |";
        rows.push_back(row);
    }
    return rows;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s GUIDE.md\n", argv[0]);
        return 2;
    }
    std::ifstream guide(argv[1]);
    if (!guide) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // The rows follow the header's separator line "|:-:|---|..." and end at the end marker.
    std::vector<std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.starts_with("|:-:|---|")) {
            inTable = true;
            rows.clear();
        } else if (inTable && line.starts_with('|')) {
            rows.push_back(line);
        } else if (inTable) {
            break;
        }
    }
    const std::vector<std::string> expected = ExpectedRows();
    if (rows == expected) {
        std::printf("the guide's table matches the catalogue: %zu rows\n", rows.size());
        return 0;
    }
    std::fprintf(stderr, "FAIL: %s: the file table differs from the catalogue; it should read:\n",
                 argv[1]);
    for (const std::string& row : expected)
        std::fprintf(stderr, "%s\n", row.c_str());
    return 1;
}
