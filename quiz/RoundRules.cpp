/*
 * Keeps a round of questions going in a RoundState the caller owns: which item comes next, what a
 * press of the button means, and the wording of counter and score. RecordQuestion has to run as
 * soon as an item becomes current, because planning and judging read QuestionNo as already
 * counting the question on screen. After it the next item may be planned, the presses judged and
 * the round moved on. A non-empty PracticeOrder marks a practice round and takes the place of the
 * random draw.
 */
#include "quiz/RoundRules.h"

#include "quiz/Catalogue.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace kvetlor {

std::string_view ButtonPhaseCaption(ButtonPhase phase) {
    switch (phase) {
    case ButtonPhase::Ok:
        return "OK";
    case ButtonPhase::Next:
        return "NEXT";
    case ButtonPhase::StartPage:
        return "Start page";
    }
    return "OK";
}

std::optional<ButtonPhase> ButtonPhaseFromCaption(std::string_view caption) {
    // Searching through ButtonPhaseCaption keeps the two directions in step; a phase left out of
    // this list would never be found.
    for (ButtonPhase phase : {ButtonPhase::Ok, ButtonPhase::Next, ButtonPhase::StartPage})
        if (ButtonPhaseCaption(phase) == caption)
            return phase;
    return std::nullopt;
}

std::uint32_t ClockSeed() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks);
}

int FirstItem(const RoundState& state, const SeedSource& seed) {
    if (!state.LeftOut[0])
        return 0;
    // A scratch round with QuestionNo 0 has nothing asked, so only LeftOut limits the draw. That
    // lets PlanNextItem call this while the finished round's items are still recorded.
    RoundState empty;
    empty.LeftOut = state.LeftOut;
    DrawNextItem(empty, seed);
    return empty.CurrentItem;
}

namespace {

// Everything but the first item, which a full round and a practice choose each their own way.
void ClearRound(RoundState& state) {
    state.QuestionNo = 0;
    state.WrongCount = 0;
    state.AskedItems.fill(0);
    state.CurrentItem = 0;
    state.NextItem = -1;
    state.Answers.clear();
    state.PracticeOrder.clear();
}

} // namespace

void BeginRound(RoundState& state, const SeedSource& seed) {
    ClearRound(state);
    state.CurrentItem = FirstItem(state, seed);
}

void BeginPractice(RoundState& state, const std::vector<int>& items, const SeedSource& seed) {
    // Not BeginRound: with item 0 left out its draw would take a seed the order's shuffle needs.
    ClearRound(state);
    state.PracticeOrder = items;
    std::mt19937 generator(seed());
    std::shuffle(state.PracticeOrder.begin(), state.PracticeOrder.end(), generator);
    // With an empty list CurrentItem stays 0, and the empty order makes RoundLength count a full
    // round.
    if (!state.PracticeOrder.empty())
        state.CurrentItem = state.PracticeOrder.front();
}

int RoundLength(const RoundState& state) {
    if (!state.PracticeOrder.empty())
        return static_cast<int>(state.PracticeOrder.size());
    // Counts the plants that can be asked: 18 plants with 3 left out give a round of 15.
    const auto asked = std::count(state.LeftOut.begin(), state.LeftOut.end(), false);
    return std::min(QuestionsPerRound, static_cast<int>(asked));
}

void RecordQuestion(RoundState& state) {
    // Stored before the increment: question 1 goes into slot 0, and QuestionNo is then also the
    // number of slots filled.
    state.AskedItems[static_cast<std::size_t>(state.QuestionNo)] = state.CurrentItem;
    ++state.QuestionNo;
}

void DrawNextItem(RoundState& state, const SeedSource& seed) {
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int> draw(0, ItemCount - 1);
    const auto asked = state.AskedItems.begin();
    // Only the filled slots are searched; the rest hold 0 and would make item 0 look asked.
    const auto askedEnd = asked + state.QuestionNo;
    do {
        state.CurrentItem = draw(generator);
    } while (state.LeftOut[static_cast<std::size_t>(state.CurrentItem)] ||
             std::find(asked, askedEnd, state.CurrentItem) != askedEnd);
}

void PlanNextItem(RoundState& state, const SeedSource& seed) {
    if (state.QuestionNo >= RoundLength(state)) {
        state.NextItem = FirstItem(state, seed);
        return;
    }
    if (!state.PracticeOrder.empty()) {
        // QuestionNo counts the questions posed, so it is also the index of the next one: after
        // question 1, slot 1.
        state.NextItem = state.PracticeOrder[static_cast<std::size_t>(state.QuestionNo)];
        return;
    }
    // Drawn on a copy, since CurrentItem is still on screen and Judge has yet to compare answers
    // with it.
    RoundState draw = state;
    DrawNextItem(draw, seed);
    state.NextItem = draw.CurrentItem;
}

void MoveToNextItem(RoundState& state, const SeedSource& seed) {
    if (state.NextItem < 0 && !state.PracticeOrder.empty())
        state.CurrentItem = state.PracticeOrder.at(static_cast<std::size_t>(state.QuestionNo));
    else if (state.NextItem < 0)
        DrawNextItem(state, seed);
    else
        state.CurrentItem = state.NextItem;
    // A plan serves one move; kept, it would pose the same item again.
    state.NextItem = -1;
}

PressOutcome Judge(RoundState& state, std::string_view listText, std::string_view editText,
                   ButtonPhase phase) {
    using Kind = PressOutcome::Kind;
    // The wrong answer to the last question was shown but not counted; it counts in the report.
    if (phase == ButtonPhase::StartPage)
        return {Kind::FinishRound, state.WrongCount + 1, ButtonPhase::Ok};

    const std::string_view name = ItemNames[static_cast<std::size_t>(state.CurrentItem)];
    // A press in phase Next only leaves a correction already shown, so it passes as right and the
    // mistake is not counted twice.
    const bool right = listText == name || editText == name || phase == ButtonPhase::Next;
    if (phase == ButtonPhase::Ok) {
        const std::string_view given = listText == name   ? listText
                                       : editText == name ? editText
                                       : state.Advanced   ? editText
                                                          : listText;
        state.Answers.push_back(
            {state.CurrentItem, std::string(given), right, state.Photos.of(state.CurrentItem)});
    }

    if (state.QuestionNo == RoundLength(state)) {
        if (right)
            return {Kind::FinishRound, state.WrongCount, ButtonPhase::Ok};
        // WrongCount itself stays as it is, because the StartPage press adds the same one: from 3,
        // the counter shows 4 and the report says 4.
        return {Kind::ShowCorrectionLast, state.WrongCount + 1, ButtonPhase::StartPage};
    }
    if (right)
        return {Kind::NextQuestion, state.WrongCount, ButtonPhase::Ok};
    ++state.WrongCount;
    return {Kind::ShowCorrection, state.WrongCount, ButtonPhase::Next};
}

RoundSummary SummariseRound(const RoundState& state, int wrongAnswers) {
    // Whether it was a practice is read from PracticeOrder, so this must run before the next round
    // clears the state.
    return {state.Advanced, wrongAnswers, state.QuestionNo, state.Answers,
            !state.PracticeOrder.empty()};
}

std::string QuestionLabel(int n) {
    return std::to_string(n) + ". ";
}

std::string WrongLabel(int w, int n) {
    return " Chyb: " + std::to_string(w) + "/" + std::to_string(n) + " ";
}

namespace {

std::string Score(bool advanced, std::string_view kind, int w, int n) {
    // kind brings its own colon and space, so an empty one leaves no gap: "Pokročilý: Skore: 1 /
    // 18".
    return std::string(advanced ? "Pokročilý: " : "Začátečník: ") + std::string(kind) +
           "Skore: " + std::to_string(w) + " / " + std::to_string(n);
}

} // namespace

std::string ScoreText(bool advanced, int w, int n) {
    return Score(advanced, "", w, n);
}

std::string ScoreText(const RoundSummary& summary) {
    return Score(summary.advanced, summary.practice ? "Procvičení: " : "", summary.wrongAnswers,
                 summary.questions);
}

} // namespace kvetlor
