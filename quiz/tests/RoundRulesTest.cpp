#include "quiz/RoundRules.h"

#include "quiz/Catalogue.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace kvetlor {
namespace {

using Kind = PressOutcome::Kind;

// A round at question n whose current item is 1 ("Jetel luční"), with wrong answers so far.
RoundState StateAt(int questionNo, int wrongCount) {
    RoundState state;
    state.QuestionNo = questionNo;
    state.WrongCount = wrongCount;
    state.CurrentItem = 1;
    return state;
}

TEST(Judge, PhaseTable) {
    const std::string right{ItemNames[1]};
    struct Case {
        const char* name;
        ButtonPhase phase;
        int questionNo;
        std::string listText;
        std::string editText;
        Kind kind;
        ButtonPhase newPhase;
        std::string counter; // WrongLabel of the shown count, for corrections
        int reported;        // for FinishRound
        int wrongAfter;
    };
    const Case cases[] = {
        {"ok_right_by_list", ButtonPhase::Ok, 5, right, "", Kind::NextQuestion, ButtonPhase::Ok, "",
         0, 2},
        {"ok_right_by_edit", ButtonPhase::Ok, 5, "", right, Kind::NextQuestion, ButtonPhase::Ok, "",
         0, 2},
        {"ok_wrong_counts", ButtonPhase::Ok, 3, "Tolice", "", Kind::ShowCorrection,
         ButtonPhase::Next, " Chyb: 3/3 ", 0, 3},
        {"ok_empty_is_wrong", ButtonPhase::Ok, 17, "", "", Kind::ShowCorrection, ButtonPhase::Next,
         " Chyb: 3/17 ", 0, 3},
        {"ok_last_right_finishes", ButtonPhase::Ok, 18, right, "", Kind::FinishRound,
         ButtonPhase::Ok, "", 2, 2},
        {"ok_last_wrong_shows_start_page", ButtonPhase::Ok, 18, "", "jetel luční",
         Kind::ShowCorrectionLast, ButtonPhase::StartPage, " Chyb: 3/18 ", 0, 2},
        {"next_moves_on_with_any_text", ButtonPhase::Next, 4, "", "", Kind::NextQuestion,
         ButtonPhase::Ok, "", 0, 2},
        {"next_moves_on_with_right_text", ButtonPhase::Next, 4, right, right, Kind::NextQuestion,
         ButtonPhase::Ok, "", 0, 2},
        {"start_page_reports_one_more", ButtonPhase::StartPage, 18, right, "", Kind::FinishRound,
         ButtonPhase::Ok, "", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundState state = StateAt(c.questionNo, 2);
        const PressOutcome outcome = Judge(state, c.listText, c.editText, c.phase);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.newPhase, c.newPhase);
        EXPECT_EQ(state.WrongCount, c.wrongAfter);
        if (c.kind == Kind::FinishRound) {
            EXPECT_EQ(outcome.wrongAnswers, c.reported);
        }
        if (!c.counter.empty()) {
            EXPECT_EQ(WrongLabel(outcome.wrongAnswers, state.QuestionNo), c.counter);
        }
    }
}

TEST(Judge, EqualityIsExactWholeText) {
    struct Case {
        int item;
        const char* typed;
        bool right;
    };
    const Case cases[] = {
        {1, "Jetel luční", true},    {1, "jetel luční", false},  {1, "Jetel lucni", false},
        {1, "Jetel luční ", false},  {1, " Jetel luční", false}, {16, "vikev ptačí", false},
        {16, "(vikev ptačí)", true}, {11, "Tolice", true},       {11, "Tol", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        RoundState state = StateAt(5, 0);
        state.CurrentItem = c.item;
        const PressOutcome outcome = Judge(state, "", c.typed, ButtonPhase::Ok);
        EXPECT_EQ(outcome.kind == Kind::NextQuestion, c.right);
    }
}

TEST(Texts, LabelsCounterAndScoreKeepTheirSpaces) {
    EXPECT_EQ(QuestionLabel(1), "1. ");
    EXPECT_EQ(QuestionLabel(18), "18. ");
    EXPECT_EQ(WrongLabel(1, 3), " Chyb: 1/3 ");
    EXPECT_EQ(WrongLabel(18, 18), " Chyb: 18/18 ");
    EXPECT_EQ(ScoreText(false, 0, 18), "Začátečník: Skore: 0 / 18");
    EXPECT_EQ(ScoreText(true, 12, 18), "Pokročilý: Skore: 12 / 18");
}

TEST(Texts, CaptionsRoundTrip) {
    for (ButtonPhase phase : {ButtonPhase::Ok, ButtonPhase::Next, ButtonPhase::StartPage})
        EXPECT_EQ(ButtonPhaseFromCaption(ButtonPhaseCaption(phase)), phase);
    EXPECT_EQ(ButtonPhaseCaption(ButtonPhase::StartPage), "Start page");
    EXPECT_EQ(ButtonPhaseFromCaption("Ok"), std::nullopt);
}

TEST(Rounds, BeginRoundClearsEverySlotButKeepsTheLevel) {
    RoundState state;
    state.AskedItems.fill(7);
    state.QuestionNo = 18;
    state.WrongCount = 4;
    state.CurrentItem = 9;
    state.Advanced = true;
    BeginRound(state);
    EXPECT_EQ(state.QuestionNo, 0);
    EXPECT_EQ(state.WrongCount, 0);
    EXPECT_EQ(state.CurrentItem, 0);
    EXPECT_TRUE(std::all_of(state.AskedItems.begin(), state.AskedItems.end(),
                            [](int v) { return v == 0; }));
    EXPECT_TRUE(state.Advanced);
}

TEST(Rounds, DrawIsReproducibleFromItsSeedAndReseedsOncePerCall) {
    int seeds = 0;
    SeedSource fixed = [&seeds] {
        ++seeds;
        return 42u;
    };
    RoundState a;
    RoundState b;
    for (RoundState* s : {&a, &b}) {
        BeginRound(*s);
        RecordQuestion(*s);
        DrawNextItem(*s, fixed);
    }
    EXPECT_EQ(seeds, 2);
    EXPECT_EQ(a.CurrentItem, b.CurrentItem);
    EXPECT_NE(a.CurrentItem, 0);
}

TEST(Rounds, LastCandidateIsFoundWhenSeventeenAreAsked) {
    RoundState state;
    BeginRound(state);
    for (int item = 0; item < ItemCount; ++item) {
        if (item == 13)
            continue;
        state.CurrentItem = item;
        RecordQuestion(state);
    }
    DrawNextItem(state, [] { return 7u; });
    EXPECT_EQ(state.CurrentItem, 13);
}

// Plays a whole round the way the quiz window does. answerRight(q) says whether question q is
// answered right; returns the reported wrong answers.
int PlayRound(RoundState& state, const std::function<bool(int)>& answerRight,
              const SeedSource& seed, std::vector<int>& posed) {
    posed.clear();
    BeginRound(state);
    RecordQuestion(state);
    ButtonPhase phase = ButtonPhase::Ok;
    for (int presses = 0; presses < 100; ++presses) {
        if (phase == ButtonPhase::Ok)
            posed.push_back(state.CurrentItem);
        const std::string name{ItemNames[static_cast<std::size_t>(state.CurrentItem)]};
        const bool right = answerRight(state.QuestionNo);
        const PressOutcome outcome = Judge(state, right ? name : "", "", phase);
        phase = outcome.newPhase;
        if (outcome.kind == Kind::FinishRound)
            return outcome.wrongAnswers;
        if (outcome.kind == Kind::NextQuestion) {
            DrawNextItem(state, seed);
            RecordQuestion(state);
        }
    }
    ADD_FAILURE() << "round did not end";
    return -1;
}

TEST(Rounds, WholeRoundsPoseEveryItemOnceAndScoreByThePhaseRules) {
    std::mt19937 seeds(2024);
    SeedSource seed = [&seeds] { return static_cast<std::uint32_t>(seeds()); };
    struct Case {
        const char* name;
        std::function<bool(int)> right;
        int reported;
        int wrongCountAtEnd;
    };
    const Case cases[] = {
        {"all_right", [](int) { return true; }, 0, 0},
        {"all_wrong", [](int) { return false; }, 18, 17},
        {"only_last_wrong", [](int q) { return q != 18; }, 1, 0},
        {"odd_questions_wrong", [](int q) { return q % 2 == 0; }, 9, 9},
        {"first_and_last_wrong", [](int q) { return q != 1 && q != 18; }, 2, 1},
    };
    RoundState state;
    std::vector<int> posed;
    for (const Case& c : cases) {
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            EXPECT_EQ(PlayRound(state, c.right, seed, posed), c.reported);
            EXPECT_EQ(state.WrongCount, c.wrongCountAtEnd);
            EXPECT_EQ(state.QuestionNo, QuestionsPerRound);
            ASSERT_EQ(posed.size(), 18u);
            EXPECT_EQ(posed.front(), 0);
            EXPECT_EQ(std::set<int>(posed.begin(), posed.end()).size(), 18u);
            EXPECT_TRUE(std::equal(posed.begin(), posed.end(), state.AskedItems.begin()));
            EXPECT_TRUE(std::all_of(state.AskedItems.begin() + 18, state.AskedItems.end(),
                                    [](int v) { return v == 0; }));
        }
    }
}

// The window plans the next item when a question is shown. Fed the same seeds, that gives the
// very order that drawing at the press gave; each plan costs one seed, and after question 18 the
// plan is the next round's item 0, drawn from no seed.
TEST(Rounds, PlanningAheadKeepsTheOrderOfDrawingAtThePress) {
    std::mt19937 source(77);
    std::vector<std::uint32_t> seeds(400 * 17);
    for (std::uint32_t& s : seeds)
        s = static_cast<std::uint32_t>(source());
    std::size_t pressSeeds = 0;
    std::size_t planSeeds = 0;
    const SeedSource atPress = [&] { return seeds.at(pressSeeds++); };
    const SeedSource ahead = [&] { return seeds.at(planSeeds++); };

    RoundState pressed;
    RoundState planned;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        BeginRound(pressed);
        RecordQuestion(pressed);
        BeginRound(planned);
        RecordQuestion(planned);
        PlanNextItem(planned, ahead);
        while (pressed.QuestionNo < QuestionsPerRound) {
            const int plan = planned.NextItem;
            ASSERT_GE(plan, 0);
            DrawNextItem(pressed, atPress);
            RecordQuestion(pressed);
            MoveToNextItem(planned, ahead);
            EXPECT_EQ(planned.NextItem, -1);
            RecordQuestion(planned);
            PlanNextItem(planned, ahead);
            ASSERT_EQ(planned.CurrentItem, plan);
            ASSERT_EQ(planned.CurrentItem, pressed.CurrentItem);
        }
        EXPECT_EQ(planned.NextItem, 0);
        EXPECT_EQ(planned.AskedItems, pressed.AskedItems);
        EXPECT_EQ(planned.AskedItems[0], 0);
        EXPECT_EQ(std::set<int>(planned.AskedItems.begin(), planned.AskedItems.begin() + 18).size(),
                  18u);
        EXPECT_EQ(planSeeds, pressSeeds);
        EXPECT_EQ(planSeeds, std::size_t(round + 1) * 17);
    }
}

TEST(Rounds, ClockSeededDrawsStillVaryTheOrder) {
    RoundState state;
    std::vector<int> posed;
    std::set<std::vector<int>> orders;
    for (int round = 0; round < 20; ++round) {
        PlayRound(
            state, [](int) { return true; }, ClockSeed, posed);
        orders.insert(posed);
    }
    EXPECT_GT(orders.size(), 1u);
}

} // namespace
} // namespace kvetlor
