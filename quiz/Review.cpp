#include "quiz/Review.h"

#include "quiz/Catalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kvetlor {

namespace {

// The code point that starts at text[i], and its length in bytes; a byte that starts no valid
// sequence stands for itself, one byte long.
std::pair<char32_t, std::size_t> CodePointAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xe  ? 3
                         : (lead >> 3) == 0x1e ? 4
                                               : 0;
    if (length == 0 || i + length > text.size())
        return {lead, 1};
    char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next >> 6) != 0x2)
            return {lead, 1};
        cp = cp << 6 | (next & 0x3f);
    }
    return {cp, length};
}

bool IsCombiningMark(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036f) || (cp >= 0x1ab0 && cp <= 0x1aff) ||
           (cp >= 0x1dc0 && cp <= 0x1dff) || (cp >= 0x20d0 && cp <= 0x20ff) ||
           (cp >= 0xfe20 && cp <= 0xfe2f);
}

// The characters of text: each a code point with the combining marks that follow it, so that a
// mark is never set against a letter on its own.
std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> characters;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        i += CodePointAt(text, i).second;
        while (i < text.size()) {
            const auto [cp, length] = CodePointAt(text, i);
            if (!IsCombiningMark(cp))
                break;
            i += length;
        }
        characters.push_back(text.substr(start, i - start));
    }
    return characters;
}

// The letter a character is written with, case and Czech diacritics aside: a character set
// against its like is a near miss, and the alignment pairs them before anything else.
char32_t BaseLetter(std::string_view character) {
    char32_t cp = CodePointAt(character, 0).first;
    if (cp >= U'A' && cp <= U'Z')
        return cp - U'A' + U'a';
    constexpr std::u32string_view accented = U"áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ";
    constexpr std::u32string_view plain = U"acdeeinorstuuyzacdeeinorstuuyz";
    const std::size_t at = accented.find(cp);
    return at == std::u32string_view::npos ? cp : plain[at];
}

void Append(std::vector<MarkedSegment>& segments, MarkedSegment::Kind kind, std::string_view given,
            std::string_view expected) {
    if (segments.empty() || segments.back().kind != kind)
        segments.push_back({kind, {}, {}});
    segments.back().given.insert(0, given);
    segments.back().expected.insert(0, expected);
}

bool OnlySpaces(std::string_view text) {
    return !text.empty() && text.find_first_not_of(' ') == std::string_view::npos;
}

// A stretch as it is said: spaces by their number, anything else quoted.
std::string Spoken(std::string_view text) {
    if (!OnlySpaces(text))
        return "„" + std::string(text) + "“";
    const std::size_t n = text.size();
    if (n == 1)
        return "mezera";
    return std::to_string(n) + (n <= 4 ? " mezery" : " mezer");
}

} // namespace

AnswerMarks MarkAnswer(std::string_view answer, std::string_view right) {
    using Kind = MarkedSegment::Kind;
    AnswerMarks marks;
    if (answer != right &&
        std::find(ItemNames.begin(), ItemNames.end(), answer) != ItemNames.end()) {
        marks.otherPlant = true;
        marks.segments.push_back({Kind::Wrong, std::string(answer), std::string(right)});
        return marks;
    }

    const std::vector<std::string_view> a = Characters(answer);
    const std::vector<std::string_view> r = Characters(right);
    const std::size_t n = a.size();
    const std::size_t m = r.size();
    // cost[i][j]: the least cost of turning the first i characters of the answer into the first
    // j of the right name. A character left out or added costs 2, one in place of another 2, one
    // in place of its like (another case or accent) 1: "y" for "ý)" is "ý" written without its
    // accent and a parenthesis missing, not a parenthesis written as "y".
    std::vector<std::size_t> cost((n + 1) * (m + 1));
    const auto at = [m, &cost](std::size_t i, std::size_t j) -> std::size_t& {
        return cost[i * (m + 1) + j];
    };
    constexpr std::size_t Gap = 2;
    const auto change = [&a, &r](std::size_t i, std::size_t j) -> std::size_t {
        return a[i] == r[j] ? 0 : BaseLetter(a[i]) == BaseLetter(r[j]) ? 1 : 2;
    };
    for (std::size_t i = 0; i <= n; ++i)
        at(i, 0) = i * Gap;
    for (std::size_t j = 0; j <= m; ++j)
        at(0, j) = j * Gap;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            at(i, j) = std::min(
                {at(i - 1, j - 1) + change(i - 1, j - 1), at(i - 1, j) + Gap, at(i, j - 1) + Gap});

    // Back from the end, so each stretch is put together from its last character.
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + change(i - 1, j - 1)) {
            Append(marks.segments, a[i - 1] == r[j - 1] ? Kind::Same : Kind::Wrong, a[i - 1],
                   r[j - 1]);
            --i;
            --j;
        } else if (i > 0 && at(i, j) == at(i - 1, j) + Gap) {
            Append(marks.segments, Kind::Wrong, a[i - 1], {});
            --i;
        } else {
            Append(marks.segments, Kind::Missing, {}, r[j - 1]);
            --j;
        }
    }
    std::reverse(marks.segments.begin(), marks.segments.end());
    // Fewer than half of the right name's characters in place: letters that happen to agree,
    // not a near miss, so the answer is one wrong stretch.
    std::size_t same = 0;
    for (const MarkedSegment& s : marks.segments)
        if (s.kind == Kind::Same)
            same += Characters(s.given).size();
    if (n > 0 && 2 * same < m)
        marks.segments = {{Kind::Wrong, std::string(answer), std::string(right)}};
    return marks;
}

std::string DescribeMarks(const AnswerMarks& marks) {
    if (marks.otherPlant)
        return "Jiná rostlina.";
    std::string said;
    for (const MarkedSegment& s : marks.segments) {
        std::string part;
        if (s.kind == MarkedSegment::Kind::Missing)
            part = "chybí " + Spoken(s.expected);
        else if (s.kind == MarkedSegment::Kind::Wrong && s.expected.empty())
            part = "navíc " + Spoken(s.given);
        else if (s.kind == MarkedSegment::Kind::Wrong)
            part = Spoken(s.given) + " místo " + Spoken(s.expected);
        else
            continue;
        said += (said.empty() ? "Rozdíly: " : ", ") + part;
    }
    // Nothing given at all: the row already says so.
    const bool answered = std::any_of(marks.segments.begin(), marks.segments.end(),
                                      [](const MarkedSegment& s) { return !s.given.empty(); });
    return answered && !said.empty() ? said + "." : std::string();
}

std::string ReviewSentence(int questionNo, const AnsweredQuestion& answer) {
    const auto item = static_cast<std::size_t>(answer.item);
    return "Otázka " + std::to_string(questionNo) + ": " + std::string(ItemNames[item]) + ", " +
           std::string(LatinNames[item]) +
           ". Vaše odpověď: " + (answer.answer.empty() ? std::string(NoAnswer) : answer.answer) +
           ".";
}

std::vector<int> MissedItems(const RoundSummary& round) {
    std::vector<int> items;
    for (const AnsweredQuestion& a : round.answers)
        if (!a.right && std::find(items.begin(), items.end(), a.item) == items.end())
            items.push_back(a.item);
    return items;
}

} // namespace kvetlor
