/*
 * Tests how a student's answer is explained against the right plant name. MarkAnswer splits the
 * two texts into segments, and DescribeMarks turns those into a Czech sentence. A table of cases
 * fixes both results, and a second test runs mangled catalogue names through MarkAnswer to check
 * that no text is lost. The remaining tests cover the review sentence, the Latin names and the
 * list of missed plants. The tests share no state, just the small helpers that build expected
 * segments and read them back.
 */
#include "quiz/Review.h"

#include "quiz/Catalogue.h"

#include <array>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace kvetlor {

// GoogleTest finds this overload by argument-dependent lookup, so it stays in the segment type's
// namespace, outside the unnamed one below. Without it a failed comparison would not print the
// segments in this readable form.
void PrintTo(const MarkedSegment& s, std::ostream* out) {
    const char* kind = s.kind == MarkedSegment::Kind::Same    ? "same"
                       : s.kind == MarkedSegment::Kind::Wrong ? "wrong"
                                                              : "missing";
    *out << "{" << kind << " \"" << s.given << "\" \"" << s.expected << "\"}";
}

namespace {

using Kind = MarkedSegment::Kind;

// Kept text stands on both sides, so it turns up whichever side Joined reads.
MarkedSegment Same(const std::string& text) {
    return {Kind::Same, text, text};
}
// An empty expected text means the student typed something extra: the answer "Tolice" with a space
// before it starts with Wrong(" ", "").
MarkedSegment Wrong(const std::string& given, const std::string& expected) {
    return {Kind::Wrong, given, expected};
}
// The given side is empty, so a missing stretch adds nothing when the answer is put together
// again.
MarkedSegment Missing(const std::string& expected) {
    return {Kind::Missing, "", expected};
}

// Reads one side of the segments in order: the student's answer when given is true, otherwise the
// right name.
std::string Joined(const std::vector<MarkedSegment>& segments, bool given) {
    std::string text;
    for (const MarkedSegment& s : segments)
        text += given ? s.given : s.expected;
    return text;
}

TEST(MarkAnswer, MarksWhatMadeTheAnswerWrong) {
    struct Case {
        const char* name;
        std::string answer;
        std::string right;
        std::vector<MarkedSegment> segments;
        // The exact sentence from DescribeMarks; empty both for a right answer and when nothing
        // was answered.
        std::string said;
    };
    // Neighbouring differences share a segment, and a kept letter separates them. In "vikev ptaci"
    // the c and i touch, giving one Wrong("ci", "čí"); in "Jetel lucni" the kept n between them
    // gives two. A full catalogue name of another plant is not compared by letters: it becomes one
    // stretch with its own sentence.
    const Case cases[] = {
        {"small_capital",
         "jetel luční",
         "Jetel luční",
         {Wrong("j", "J"), Same("etel luční")},
         "Rozdíly: „j“ místo „J“."},
        {"accents_left_out",
         "Jetel lucni",
         "Jetel luční",
         {Same("Jetel lu"), Wrong("c", "č"), Same("n"), Wrong("i", "í")},
         "Rozdíly: „c“ místo „č“, „i“ místo „í“."},
        {"wrong_accent",
         "Jetel lučný",
         "Jetel luční",
         {Same("Jetel lučn"), Wrong("ý", "í")},
         "Rozdíly: „ý“ místo „í“."},
        // Judging compares NFC text, so a caron typed on its own is another character; it is
        // marked with its letter, never as a mark alone.
        {"combining_caron_stays_with_its_letter",
         "Jetel luc\u030Cní",
         "Jetel luční",
         {Same("Jetel lu"), Wrong("c\u030C", "č"), Same("ní")},
         "Rozdíly: „c\u030C“ místo „č“."},
        {"combining_acute_on_a_plain_letter",
         "Tolice\u0301",
         "Tolice",
         {Same("Tolic"), Wrong("e\u0301", "e")},
         "Rozdíly: „e\u0301“ místo „e“."},
        {"parentheses_left_out",
         "vikev ptačí",
         "(vikev ptačí)",
         {Missing("("), Same("vikev ptačí"), Missing(")")},
         "Rozdíly: chybí „(“, chybí „)“."},
        // A letter without its accent next to a missing parenthesis: the letter is paired with
        // its like, not with the parenthesis.
        {"accents_and_parentheses_left_out",
         "vikev ptaci",
         "(vikev ptačí)",
         {Missing("("), Same("vikev pta"), Wrong("ci", "čí"), Missing(")")},
         "Rozdíly: chybí „(“, „ci“ místo „čí“, chybí „)“."},
        {"trailing_space",
         "Jetel luční ",
         "Jetel luční",
         {Same("Jetel luční"), Wrong(" ", "")},
         "Rozdíly: navíc mezera."},
        {"two_trailing_spaces",
         "Tolice  ",
         "Tolice",
         {Same("Tolice"), Wrong("  ", "")},
         "Rozdíly: navíc 2 mezery."},
        {"leading_space",
         " Tolice",
         "Tolice",
         {Wrong(" ", ""), Same("Tolice")},
         "Rozdíly: navíc mezera."},
        {"space_left_out",
         "Jetelluční",
         "Jetel luční",
         {Same("Jetel"), Missing(" "), Same("luční")},
         "Rozdíly: chybí mezera."},
        {"end_left_out", "Tol", "Tolice", {Same("Tol"), Missing("ice")}, "Rozdíly: chybí „ice“."},
        {"nothing_answered", "", "Jetel luční", {Missing("Jetel luční")}, ""},
        {"another_plant_picked",
         "Jetel plazivý",
         "Jetel luční",
         {Wrong("Jetel plazivý", "Jetel luční")},
         "Jiná rostlina."},
        {"another_plant_in_parentheses",
         "(vikev plotní)",
         "(vikev ptačí)",
         {Wrong("(vikev plotní)", "(vikev ptačí)")},
         "Jiná rostlina."},
        // Not a catalogue name, so marked letter by letter.
        {"another_plant_with_a_small_capital",
         "tolice",
         "Tolice",
         {Wrong("t", "T"), Same("olice")},
         "Rozdíly: „t“ místo „T“."},
        {"half_kept_is_still_marked",
         "Tolxyz",
         "Tolice",
         {Same("Tol"), Wrong("xyz", "ice")},
         "Rozdíly: „xyz“ místo „ice“."},
        {"less_than_half_kept_is_one_stretch",
         "jetel lucni",
         "Čičorka pestrá",
         {Wrong("jetel lucni", "Čičorka pestrá")},
         "Rozdíly: „jetel lucni“ místo „Čičorka pestrá“."},
        {"right_answer", "Tolice", "Tolice", {Same("Tolice")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerMarks marks = MarkAnswer(c.answer, c.right);
        EXPECT_EQ(marks.segments, c.segments);
        // The two joins also guard the table itself: a row edited to match faulty segments still
        // fails here if they drop or repeat text.
        EXPECT_EQ(Joined(marks.segments, true), c.answer);
        EXPECT_EQ(Joined(marks.segments, false), c.right);
        EXPECT_EQ(DescribeMarks(marks), c.said);
    }
}

TEST(MarkAnswer, EveryAnswerPutsTogetherAgain) {
    // Each plant's name against every other, and against itself mangled: whatever the alignment,
    // the marks hold the whole answer and the whole right name, in order.
    for (std::string_view right : ItemNames)
        for (std::string_view other : ItemNames) {
            // Four answers per pair: the whole name, its first half, the name with an x added, and
            // the name with its first byte replaced by x. substr counts bytes, not letters, so in
            // UTF-8 the last form splits the two-byte "Č" of "Čičorka pestrá". The marks must
            // carry even such a fragment through unchanged.
            for (const std::string& answer :
                 {std::string(other), std::string(other.substr(0, other.size() / 2)),
                  std::string(other) + "x", std::string("x").append(other.substr(1))}) {
                SCOPED_TRACE(answer + " for " + std::string(right));
                const AnswerMarks marks = MarkAnswer(answer, right);
                EXPECT_EQ(Joined(marks.segments, true), answer);
                EXPECT_EQ(Joined(marks.segments, false), right);
                // The flag is set for an unmangled name of a different plant. It stays false for
                // the right name itself and for all three mangled forms.
                EXPECT_EQ(marks.otherPlant, answer == other && other != right);
            }
        }
}

TEST(Review, RowsReadAsOneSentence) {
    // Items count from 0, so item 1 is "Jetel luční"; the question number is passed separately. An
    // empty answer reads "(nic)".
    EXPECT_EQ(ReviewSentence(5, {1, "jetel lucni", false}),
              "Otázka 5: Jetel luční, Trifolium pratense. Vaše odpověď: jetel lucni.");
    EXPECT_EQ(ReviewSentence(18, {16, "", false}),
              "Otázka 18: (vikev ptačí), Vicia cracca. Vaše odpověď: (nic).");
}

// Each plant's Latin name as the teachers' guide prints it, written out here rather than made
// from the catalogue: two rows swapped within a genus keep every name and every genus right.
TEST(Review, LatinNamesAreTheGuides) {
    // A row's position is its item number, so the rows must follow the catalogue's order. The
    // array is sized by ItemCount: surplus rows do not compile, and absent ones become empty texts
    // that fail the comparison below.
    constexpr std::array<std::pair<std::string_view, std::string_view>, ItemCount> guide{{
        {"Čičorka pestrá", "Securigera varia"},
        {"Jetel luční", "Trifolium pratense"},
        {"Hrachor luční", "Lathyrus pratensis"},
        {"Jetel nachový", "Trifolium rubens"},
        {"Jetel pochybný", "Trifolium dubium"},
        {"Jetel plazivý", "Trifolium repens"},
        {"Komonice lékařská", "Melilotus officinalis"},
        {"Úročník lékařský", "Anthyllis vulneraria"},
        {"Štírovník růžkatý", "Lotus corniculatus"},
        {"Vičenec ligrus", "Onobrychis viciifolia"},
        {"Vojtěška setá", "Medicago sativa"},
        {"Tolice", "Medicago"},
        {"(jetel prostřední)", "Trifolium medium"},
        {"(jetel zvrhlý švédský)", "Trifolium hybridum"},
        {"(komonice bílá)", "Melilotus albus"},
        {"(vikev plotní)", "Vicia sepium"},
        {"(vikev ptačí)", "Vicia cracca"},
        {"(vojtěška srpovitá)", "Medicago falcata"},
    }};
    for (std::size_t item = 0; item < guide.size(); ++item) {
        const auto& [czech, latin] = guide[item];
        // Checking the Czech name first shows whether a Latin mismatch comes from a shifted row or
        // from a wrong Latin name.
        EXPECT_EQ(ItemNames[item], czech) << "item " << item;
        EXPECT_EQ(LatinNames[item], latin)
            << "item " << item << " (" << czech << ") is reviewed under another plant's Latin name";
    }
}

TEST(Review, MissedItemsInTheOrderAskedEachOnce) {
    RoundSummary round;
    round.answers = {{0, "", false},       {7, "Úročník lékařský", true},
                     {12, "jetel", false}, {3, "Tolice", false},
                     {12, "", false},      {5, "", true}};
    // Item 12 is missed twice but keeps just its first place, and the result stays in asking
    // order, not sorted. The right flag decides, not the text: item 5 has an empty answer marked
    // right and is left out.
    EXPECT_EQ(MissedItems(round), (std::vector<int>{0, 12, 3}));
    round.answers = {{4, "Jetel pochybný", true}};
    // A round without mistakes gives an empty list, which must not be passed to BeginPractice, as
    // that needs at least one item.
    EXPECT_TRUE(MissedItems(round).empty());
}

} // namespace
} // namespace kvetlor
