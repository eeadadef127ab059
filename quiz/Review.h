#pragma once

#include "quiz/RoundRules.h"

#include <string>
#include <string_view>
#include <vector>

namespace kvetlor {

// A stretch of an answer set against the right name.
struct MarkedSegment {
    enum class Kind {
        Same,
        // given stands where expected should; with expected empty, given is extra.
        Wrong,
        // expected is absent from the answer; given is empty.
        Missing,
    };
    Kind kind = Kind::Same;
    std::string given;
    std::string expected;

    friend bool operator==(const MarkedSegment&, const MarkedSegment&) = default;
};

struct AnswerMarks {
    // The answer is another plant's whole name: a different plant, not a near miss, so it is one
    // wrong stretch rather than letters that happen to agree.
    bool otherPlant = false;
    // The given parts put together make the answer, the expected parts the right name.
    std::vector<MarkedSegment> segments;

    friend bool operator==(const AnswerMarks&, const AnswerMarks&) = default;
};

// Where answer differs from right: the fewest characters wrong, extra or missing that turn the
// one into the other, by code point, a combining mark kept with the character before it. Both are
// UTF-8 in the form judging compares (NFC), so a case, an accent, a parenthesis or a space that
// makes an answer wrong is exactly what is marked. An answer that keeps fewer than half of the
// right name's characters is one wrong stretch.
AnswerMarks MarkAnswer(std::string_view answer, std::string_view right);

// The marks as a screen reader says them, e.g. "Rozdíly: „j“ místo „J“, chybí „)“, navíc
// mezera."; "Jiná rostlina." for another plant's name; empty when nothing was answered.
std::string DescribeMarks(const AnswerMarks& marks);

// What the review shows for an empty answer.
inline constexpr std::string_view NoAnswer = "(nic)";

// One row of the review as a sentence: "Otázka 5: Jetel luční, Trifolium pratense. Vaše
// odpověď: jetel lucni."
std::string ReviewSentence(int questionNo, const AnsweredQuestion& answer);

// The items answered wrong, in the order they were asked, each once: what a practice round asks.
std::vector<int> MissedItems(const RoundSummary& round);

} // namespace kvetlor
