/*
 * Tests how a folder name is matched to a plant by MatchPlantName, which returns both the kind of
 * match and an item. Exact ignores case, the way accents are encoded and enclosing parentheses;
 * WithoutAccents also ignores the accents; None still carries an item, as a suggestion. The first
 * test runs a table of spellings against the catalogue, and the second passes its own short name
 * lists to reach ties the catalogue cannot produce. The PrintTo functions make failed comparisons
 * readable.
 */
#include "quiz/PlantNames.h"

#include "quiz/Catalogue.h"

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kvetlor {

// GoogleTest finds this by argument-dependent lookup, which does not look into the unnamed
// namespace, so both printers must stay outside it.
void PrintTo(NameMatch how, std::ostream* out) {
    *out << (how == NameMatch::Exact            ? "Exact"
             : how == NameMatch::WithoutAccents ? "WithoutAccents"
                                                : "None");
}

void PrintTo(const PlantMatch& m, std::ostream* out) {
    *out << "{";
    // The item is printed for None too, where it is the suggestion.
    PrintTo(m.how, out);
    *out << ", " << m.item << "}";
}

namespace {

using enum NameMatch;

// Folder names as teachers, phones, archives and other systems write them. Decomposed letters
// (as macOS names files) are spelt with combining marks; bytes that are not UTF-8 are spelt out.
TEST(PlantNames, MatchTable) {
    struct Case {
        const char* label;
        std::string name;
        NameMatch how;
        // The plant matched or suggested; none where no suggestion is of any use.
        std::optional<int> item;
    };
    // Spaces are trimmed outside and inside the parentheses, but a doubled space between words is
    // a misspelling. Accents are dropped on both sides, so "Jétel lučni" fits item 1 as well as
    // "Jetel lucni" does. The overlong rows spell a plain letter or space in more bytes than UTF-8
    // allows: a lenient decoder would read C1 A5 as "e" and report "Tolice" as Exact, where None
    // is required.
    const Case cases[] = {
        {"as_catalogued", "Jetel luční", Exact, 1},
        {"first_plant", "Čičorka pestrá", Exact, 0},
        {"small_letters", "jetel luční", Exact, 1},
        {"capitals", "JETEL LUČNÍ", Exact, 1},
        {"czech_capitals", "ČIČORKA PESTRÁ", Exact, 0},
        {"capital_u_acute", "ÚROČNÍK LÉKAŘSKÝ", Exact, 7},
        {"capital_u_ring_and_s_caron", "ŠTÍROVNÍK RŮŽKATÝ", Exact, 8},
        {"capital_e_caron", "VOJTĚŠKA SETÁ", Exact, 10},
        {"decomposed", "C\u030Cic\u030Corka pestra\u0301", Exact, 0},
        {"decomposed_capitals", "U\u0301roc\u030Cni\u0301k le\u0301kar\u030Csky\u0301", Exact, 7},
        {"decomposed_capital_caron", "S\u030Cti\u0301rovni\u0301k ru\u030Az\u030Ckaty\u0301", Exact,
         8},
        {"partly_decomposed", "Vojte\u030Cška setá", Exact, 10},
        {"without_parentheses", "jetel prostřední", Exact, 12},
        {"with_parentheses", "(jetel prostřední)", Exact, 12},
        {"parentheses_added", "(Jetel luční)", Exact, 1},
        {"parentheses_and_capitals", "(JETEL ZVRHLÝ ŠVÉDSKÝ)", Exact, 13},
        {"spaces_around", "  Tolice ", Exact, 11},
        {"spaces_around_parentheses", " (vikev ptačí)  ", Exact, 16},
        {"spaces_inside_parentheses", "( komonice bílá )", Exact, 14},
        {"without_accents", "Jetel lucni", WithoutAccents, 1},
        {"without_accents_in_parentheses", "jetel zvrhly svedsky", WithoutAccents, 13},
        {"without_accents_capitals", "UROCNIK LEKARSKY", WithoutAccents, 7},
        {"without_accents_with_parentheses", "(cicorka pestra)", WithoutAccents, 0},
        {"other_accents", "Jétel lučni", WithoutAccents, 1},
        {"truncated_sequence", "Jetel lu\xC4", None, 1},
        {"stray_continuation_byte", "Tolice\x8D", None, 11},
        {"other_code_page", "Jetel lu\xE8n\xED", None, 1},
        {"latin_1", "Jetel nachov\xFD", None, 3},
        {"overlong_letter", "Tolic\xC1\xA5", None, 11},
        {"overlong_space", "Tolice\xC0\xA0", None, 11},
        {"overlong_in_three_bytes", "Tolic\xE0\x81\xA5", None, 11},
        {"misspelt", "Jetel lucny", None, 1},
        {"letter_missing", "Jetl luční", None, 1},
        {"misspelt_in_capitals", "JETEL POCHYBNI", None, 4},
        {"one_parenthesis", "(jetel prostřední", None, 12},
        {"space_doubled", "Jetel  luční", None, 1},
        {"numbered", "Komonice lékařská 2", None, 6},
        {"latin_name", "Trifolium pratense", None, std::nullopt},
        {"holiday", "Fotky z výletu", None, std::nullopt},
        {"sets_folder", "obr", None, std::nullopt},
        {"hidden", ".thumbnails", None, std::nullopt},
        {"empty", "", None, std::nullopt},
        {"spaces_only", "   ", None, std::nullopt},
        {"parentheses_only", "()", None, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PlantMatch match = MatchPlantName(c.name);
        EXPECT_EQ(match.how, c.how);
        if (c.item) {
            EXPECT_EQ(match.item, *c.item);
        } else {
            // Even a name that resembles nothing, or an empty one, must yield a valid item number,
            // though which one is left open.
            EXPECT_TRUE(IsItem(match.item)) << match.item;
        }
    }
}

// The catalogue's names differ without their accents, so only names made for it show that an
// unaccented name fitting two plants names neither, while an exact one still wins.
TEST(PlantNames, UnaccentedNameFittingTwoPlantsMatchesNone) {
    const std::array<std::string_view, 3> names{"Vičenec", "Vicenec", "Vícenec"};
    // All three names fit once accents are dropped, yet the exact one wins. The extra parentheses
    // keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(MatchPlantName("vicenec", names), (PlantMatch{Exact, 1}));
    EXPECT_EQ(MatchPlantName("VÍCENEC", names), (PlantMatch{Exact, 2}));
    // With the plain spelling gone, "Vicenec" fits both names equally. So does "Vičénec": sharing
    // the "č" with the first does not break the tie. Only the kind is checked, as the suggestion
    // could be either.
    const std::array<std::string_view, 2> twoAccented{"Vičenec", "Vícenec"};
    EXPECT_EQ(MatchPlantName("Vicenec", twoAccented).how, None);
    EXPECT_EQ(MatchPlantName("Vičénec", twoAccented).how, None);
    const std::array<std::string_view, 2> oneAccented{"Vičenec", "Tolice"};
    EXPECT_EQ(MatchPlantName("Vicenec", oneAccented), (PlantMatch{WithoutAccents, 0}));
}

} // namespace
} // namespace kvetlor
