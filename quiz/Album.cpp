/*
 * Keeps where each plant's photographs lie and picks those a round shows. Each factory fills
 * either sets_ or plants_ and sets layout_ to match; the queries and draw then read only the store
 * that layout_ names, so the two must change together. No method here alters an album after that,
 * and draw keeps no state between rounds.
 */
#include "quiz/Album.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace kvetlor {

const QuestionFiles& RoundPhotographs::of(int item) const {
    // Static because a reference to it is returned; a local would be gone by then.
    static const QuestionFiles None{};
    return IsItem(item) ? files[static_cast<std::size_t>(item)] : None;
}

QuestionFiles CatalogueFiles(int item) {
    QuestionFiles files{};
    // A set without the item leaves its slot empty instead of closing the gap: item 12 gets
    // nothing in slot 0 and obr/2/12.jpg in slot 1.
    for (PictureSet set : PictureSets)
        if (HasPicture(set, item))
            files[set.order()] = PicturePath(set, item);
    return files;
}

Album Album::CatalogueSets() {
    std::array<QuestionFiles, ItemCount> files{};
    for (int item = 0; item < ItemCount; ++item)
        files[static_cast<std::size_t>(item)] = CatalogueFiles(item);
    return Sets(files);
}

Album Album::Sets(const std::array<QuestionFiles, ItemCount>& files) {
    Album album;
    album.layout_ = Layout::Sets;
    album.sets_ = files;
    return album;
}

Album Album::PlantFolders(std::array<std::vector<std::filesystem::path>, ItemCount> photos) {
    Album album;
    album.layout_ = Layout::PlantFolders;
    album.plants_ = std::move(photos);
    return album;
}

std::vector<std::filesystem::path> Album::photographs(int item) const {
    if (!IsItem(item))
        return {};
    const auto index = static_cast<std::size_t>(item);
    if (layout_ == Layout::PlantFolders)
        return plants_[index];
    std::vector<std::filesystem::path> files;
    // Empty slots are skipped, so a position in the result does not tell the set.
    for (const std::optional<std::filesystem::path>& file : sets_[index])
        if (file)
            files.push_back(*file);
    return files;
}

bool Album::hasPhotographs(int item) const {
    if (!IsItem(item))
        return false;
    const auto index = static_cast<std::size_t>(item);
    if (layout_ == Layout::PlantFolders)
        return !plants_[index].empty();
    return std::any_of(
        sets_[index].begin(), sets_[index].end(),
        [](const std::optional<std::filesystem::path>& file) { return file.has_value(); });
}

std::vector<int> Album::leftOut() const {
    std::vector<int> items;
    for (int item = 0; item < ItemCount; ++item)
        if (!hasPhotographs(item))
            items.push_back(item);
    return items;
}

RoundPhotographs Album::draw(std::uint32_t seed) const {
    RoundPhotographs round;
    if (layout_ == Layout::Sets) {
        round.files = sets_;
        return round;
    }
    // One generator serves the plants in turn, so a change in one plant's photographs can alter
    // the draws of those after it.
    std::mt19937 generator(seed);
    for (std::size_t item = 0; item < plants_.size(); ++item) {
        const std::vector<std::filesystem::path>& photos = plants_[item];
        // A partial shuffle: the first few of a random permutation, so each photograph is as
        // likely as any other and none comes twice.
        std::vector<std::size_t> order(photos.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        const std::size_t shown = std::min(order.size(), PicturesPerQuestion);
        // With five photographs, k = 0 picks from 0 to 4, k = 1 from 1 to 4 and k = 2 from 2 to 4.
        // With none the loop never runs, so order.size() - 1 cannot wrap.
        for (std::size_t k = 0; k < shown; ++k) {
            std::uniform_int_distribution<std::size_t> pick(k, order.size() - 1);
            std::swap(order[k], order[pick(generator)]);
            round.files[item][k] = photos[order[k]];
        }
    }
    return round;
}

} // namespace kvetlor
