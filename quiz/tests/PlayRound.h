#pragma once

#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kvetlor {

struct Played {
    std::vector<int> posed;
    std::vector<std::string> counters;
    RoundSummary summary;
};

// Plays the round in state to its end the way the quiz window does: the next item planned when a
// question is shown, moved to at the press. answerRight(q) says whether question q is right.
inline Played Play(RoundState& state, const std::function<bool(int)>& answerRight,
                   const SeedSource& seed) {
    using Kind = PressOutcome::Kind;
    Played played;
    RecordQuestion(state);
    PlanNextItem(state, seed);
    ButtonPhase phase = ButtonPhase::Ok;
    for (int presses = 0; presses < 2 * ItemCount + 2; ++presses) {
        if (phase == ButtonPhase::Ok)
            played.posed.push_back(state.CurrentItem);
        const std::string_view name = ItemNames[static_cast<std::size_t>(state.CurrentItem)];
        const std::string answer = answerRight(state.QuestionNo) ? std::string(name) : "";
        const PressOutcome outcome = Judge(state, "", answer, phase);
        phase = outcome.newPhase;
        if (outcome.kind == Kind::ShowCorrection || outcome.kind == Kind::ShowCorrectionLast)
            played.counters.push_back(WrongLabel(outcome.wrongAnswers, state.QuestionNo));
        if (outcome.kind == Kind::FinishRound) {
            played.summary = SummariseRound(state, outcome.wrongAnswers);
            return played;
        }
        if (outcome.kind == Kind::NextQuestion) {
            MoveToNextItem(state, seed);
            RecordQuestion(state);
            PlanNextItem(state, seed);
        }
    }
    ADD_FAILURE() << "the round did not end";
    return played;
}

inline std::vector<int> Sorted(std::vector<int> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// Seeds next, next + 1, ..., counting on in next.
inline SeedSource Counting(std::uint32_t& next) {
    return [&next] { return next++; };
}

} // namespace kvetlor
