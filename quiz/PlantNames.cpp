/*
 * Finds which name of a list a given UTF-8 name means, forgiving case, outer spaces, enclosing
 * parentheses and, as a second choice, accents. Both sides take the same path: DecodeUtf8 to code
 * points, Folded to a common spelling, WithoutMarks to bare letters. MatchPlantName compares the
 * folded forms first and the bare forms second, and measures Distance between bare forms so that a
 * miss can still report the nearest name. Nothing is kept between calls; the list is folded afresh
 * each time.
 */
#include "quiz/PlantNames.h"

#include "quiz/Catalogue.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

namespace kvetlor {
namespace {

constexpr char32_t Replacement = 0xFFFD;

// These combining marks all lie in the range IsMark tests. One added from outside it would survive
// WithoutMarks and spoil the match without accents.
constexpr char32_t Grave = 0x300;
constexpr char32_t Acute = 0x301;
constexpr char32_t Circumflex = 0x302;
constexpr char32_t Tilde = 0x303;
constexpr char32_t Macron = 0x304;
constexpr char32_t Breve = 0x306;
constexpr char32_t DotAbove = 0x307;
constexpr char32_t Diaeresis = 0x308;
constexpr char32_t Ring = 0x30A;
constexpr char32_t DoubleAcute = 0x30B;
constexpr char32_t Caron = 0x30C;
constexpr char32_t Cedilla = 0x327;
constexpr char32_t Ogonek = 0x328;

// A letter of Latin-1 and Latin Extended-A: its capital and small forms, and the small base
// letter and the mark its canonical decomposition gives (none for letters that have none).
struct Letter {
    char32_t capital;
    char32_t small;
    char32_t base;
    // Folded looks at this field alone to decide whether the letter decomposes, so a row has both
    // base and mark or neither.
    char32_t mark;
};

// Rows ending in 0, 0 serve only to turn a capital into its small letter. 0xD7 and 0xF7 have no
// row because they are the multiplication and division signs. 0x130 stands in both columns since
// its small letter is the ASCII i; it folds to i and a dot above. A character without a row passes
// through Folded unchanged.
constexpr auto Letters = std::to_array<Letter>({
    {0xC0, 0xE0, 'a', Grave},
    {0xC1, 0xE1, 'a', Acute},
    {0xC2, 0xE2, 'a', Circumflex},
    {0xC3, 0xE3, 'a', Tilde},
    {0xC4, 0xE4, 'a', Diaeresis},
    {0xC5, 0xE5, 'a', Ring},
    {0xC6, 0xE6, 0, 0},
    {0xC7, 0xE7, 'c', Cedilla},
    {0xC8, 0xE8, 'e', Grave},
    {0xC9, 0xE9, 'e', Acute},
    {0xCA, 0xEA, 'e', Circumflex},
    {0xCB, 0xEB, 'e', Diaeresis},
    {0xCC, 0xEC, 'i', Grave},
    {0xCD, 0xED, 'i', Acute},
    {0xCE, 0xEE, 'i', Circumflex},
    {0xCF, 0xEF, 'i', Diaeresis},
    {0xD0, 0xF0, 0, 0},
    {0xD1, 0xF1, 'n', Tilde},
    {0xD2, 0xF2, 'o', Grave},
    {0xD3, 0xF3, 'o', Acute},
    {0xD4, 0xF4, 'o', Circumflex},
    {0xD5, 0xF5, 'o', Tilde},
    {0xD6, 0xF6, 'o', Diaeresis},
    {0xD8, 0xF8, 0, 0},
    {0xD9, 0xF9, 'u', Grave},
    {0xDA, 0xFA, 'u', Acute},
    {0xDB, 0xFB, 'u', Circumflex},
    {0xDC, 0xFC, 'u', Diaeresis},
    {0xDD, 0xFD, 'y', Acute},
    {0xDE, 0xFE, 0, 0},
    {0x178, 0xFF, 'y', Diaeresis},
    {0x100, 0x101, 'a', Macron},
    {0x102, 0x103, 'a', Breve},
    {0x104, 0x105, 'a', Ogonek},
    {0x106, 0x107, 'c', Acute},
    {0x108, 0x109, 'c', Circumflex},
    {0x10A, 0x10B, 'c', DotAbove},
    {0x10C, 0x10D, 'c', Caron},
    {0x10E, 0x10F, 'd', Caron},
    {0x110, 0x111, 0, 0},
    {0x112, 0x113, 'e', Macron},
    {0x114, 0x115, 'e', Breve},
    {0x116, 0x117, 'e', DotAbove},
    {0x118, 0x119, 'e', Ogonek},
    {0x11A, 0x11B, 'e', Caron},
    {0x11C, 0x11D, 'g', Circumflex},
    {0x11E, 0x11F, 'g', Breve},
    {0x120, 0x121, 'g', DotAbove},
    {0x122, 0x123, 'g', Cedilla},
    {0x124, 0x125, 'h', Circumflex},
    {0x126, 0x127, 0, 0},
    {0x128, 0x129, 'i', Tilde},
    {0x12A, 0x12B, 'i', Macron},
    {0x12C, 0x12D, 'i', Breve},
    {0x12E, 0x12F, 'i', Ogonek},
    {0x130, 0x130, 'i', DotAbove},
    {0x132, 0x133, 0, 0},
    {0x134, 0x135, 'j', Circumflex},
    {0x136, 0x137, 'k', Cedilla},
    {0x139, 0x13A, 'l', Acute},
    {0x13B, 0x13C, 'l', Cedilla},
    {0x13D, 0x13E, 'l', Caron},
    {0x13F, 0x140, 0, 0},
    {0x141, 0x142, 0, 0},
    {0x143, 0x144, 'n', Acute},
    {0x145, 0x146, 'n', Cedilla},
    {0x147, 0x148, 'n', Caron},
    {0x14A, 0x14B, 0, 0},
    {0x14C, 0x14D, 'o', Macron},
    {0x14E, 0x14F, 'o', Breve},
    {0x150, 0x151, 'o', DoubleAcute},
    {0x152, 0x153, 0, 0},
    {0x154, 0x155, 'r', Acute},
    {0x156, 0x157, 'r', Cedilla},
    {0x158, 0x159, 'r', Caron},
    {0x15A, 0x15B, 's', Acute},
    {0x15C, 0x15D, 's', Circumflex},
    {0x15E, 0x15F, 's', Cedilla},
    {0x160, 0x161, 's', Caron},
    {0x162, 0x163, 't', Cedilla},
    {0x164, 0x165, 't', Caron},
    {0x166, 0x167, 0, 0},
    {0x168, 0x169, 'u', Tilde},
    {0x16A, 0x16B, 'u', Macron},
    {0x16C, 0x16D, 'u', Breve},
    {0x16E, 0x16F, 'u', Ring},
    {0x170, 0x171, 'u', DoubleAcute},
    {0x172, 0x173, 'u', Ogonek},
    {0x174, 0x175, 'w', Circumflex},
    {0x176, 0x177, 'y', Circumflex},
    {0x179, 0x17A, 'z', Acute},
    {0x17B, 0x17C, 'z', DotAbove},
    {0x17D, 0x17E, 'z', Caron},
});

constexpr bool IsMark(char32_t c) {
    return c >= 0x300 && c <= 0x36F;
}

struct Decoded {
    std::u32string text;
    // Cleared by the first bad sequence and never set again; text still runs to the end of the
    // input.
    bool valid = true;
};

// Strict UTF-8: overlong forms, surrogates and code points past U+10FFFF are not UTF-8. Each bad
// sequence stands as U+FFFD, so that such a name still finds its nearest plant.
Decoded DecodeUtf8(std::string_view bytes) {
    Decoded decoded;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        // Leads 0x80 to 0xC1 and those above 0xF4 fit no branch and leave length at 0, which marks
        // them bad. The bytes C4 8D take the second branch: c starts as 4, then becomes (4 << 6) |
        // 0x0D = 0x10D, the letter č.
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1Fu;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0Fu;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07u;
            least = 0x10000;
        }
        std::size_t k = 1;
        // k counts the bytes used so far and stops before one that is no continuation byte, or at
        // the end of the input.
        for (; length > 0 && k < length && i + k < bytes.size(); ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u)
                break;
            c = (c << 6) | (next & 0x3Fu);
        }
        // The lead byte alone cannot rule out everything: E0 80 AF gives 0x2F, below the 0x800
        // that three bytes must reach, and F4 90 80 80 gives 0x110000.
        if (length == 0 || k < length || c < least || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            decoded.valid = false;
            decoded.text.push_back(Replacement);
            // Skips only the bytes used, so the one that broke the sequence is decoded afresh: C4
            // 41 gives U+FFFD and then A.
            i += k;
            continue;
        }
        decoded.text.push_back(c);
        i += length;
    }
    return decoded;
}

constexpr bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0xA0;
}

// Returns a view into the caller's text, which must outlive it. Text of nothing but spaces becomes
// empty.
std::u32string_view Trimmed(std::u32string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decomposed, in small letters, without the spaces and the parentheses around it: the form in
// which two ways of writing a name are the same. The catalogue's letters carry one mark each, so
// no name that could match needs its marks put in canonical order.
std::u32string Folded(std::u32string_view text) {
    text = Trimmed(text);
    // The size test keeps a lone parenthesis from counting as both ends. One pair is removed, and
    // the spaces inside it are trimmed as well.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = Trimmed(text.substr(1, text.size() - 2));
    std::u32string folded;
    for (char32_t c : text) {
        if (c >= 'A' && c <= 'Z') {
            folded.push_back(c - 'A' + 'a');
            continue;
        }
        const auto letter = std::find_if(Letters.begin(), Letters.end(), [c](const Letter& l) {
            return l.capital == c || l.small == c;
        });
        if (letter == Letters.end()) {
            // Marks typed separately arrive here and are kept, so C followed by U+030C folds to
            // the same two characters as the single letter Č.
            folded.push_back(c);
        } else if (letter->mark == 0) {
            folded.push_back(letter->small);
        } else {
            folded.push_back(letter->base);
            folded.push_back(letter->mark);
        }
    }
    return folded;
}

std::u32string WithoutMarks(std::u32string text) {
    std::erase_if(text, IsMark);
    return text;
}

// Edit distance with a single row: after round i, row[j] is the cost of turning the first i
// characters of a into the first j of b by inserting, deleting or replacing. For "ab" and "b"
// row[1] is 1 after both rounds, the one deletion.
std::size_t Distance(std::u32string_view a, std::u32string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] must be saved before it is overwritten, because it is the diagonal
            // neighbour of the next column.
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

PlantMatch MatchPlantName(std::string_view name) {
    return MatchPlantName(name, ItemNames);
}

// An exact match returns at once, even after an earlier name fitted without accents. "jetel lucni"
// equals no folded name but has the bare form of item 1 alone, so it gives WithoutAccents and 1.
PlantMatch MatchPlantName(std::string_view name, std::span<const std::string_view> names) {
    const Decoded decoded = DecodeUtf8(name);
    const std::u32string folded = Folded(decoded.text);
    const std::u32string bare = WithoutMarks(folded);
    int unaccented = -1;
    int fits = 0;
    int nearest = 0;
    std::size_t nearestDistance = static_cast<std::size_t>(-1);
    for (std::size_t item = 0; item < names.size(); ++item) {
        const std::u32string plant = Folded(DecodeUtf8(names[item]).text);
        // A name with bad bytes is barred from both kinds of match and can only get the nearest
        // plant.
        if (decoded.valid && plant == folded)
            return {NameMatch::Exact, static_cast<int>(item)};
        const std::u32string plantBare = WithoutMarks(plant);
        if (decoded.valid && plantBare == bare) {
            unaccented = static_cast<int>(item);
            ++fits;
        }
        const std::size_t distance = Distance(bare, plantBare);
        // Strictly less, so of equally near names the first in the list wins.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = static_cast<int>(item);
        }
    }
    // If several names share the bare form, accents are needed to tell them apart, so the answer
    // falls through to None with the first of them as nearest.
    if (fits == 1)
        return {NameMatch::WithoutAccents, unaccented};
    return {NameMatch::None, nearest};
}

} // namespace kvetlor
