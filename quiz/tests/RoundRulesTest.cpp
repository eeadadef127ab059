#include "quiz/RoundRules.h"

#include "quiz/Catalogue.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <utility>

namespace kvetlor {

// Readable failures; found by argument lookup, so it lives in the type's own namespace.
void PrintTo(const AnsweredQuestion& a, std::ostream* out) {
    *out << "{" << a.item << ", \"" << a.answer << "\", " << (a.right ? "right" : "wrong") << "}";
}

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
        int shown; // on the counter (corrections) or in the report (FinishRound)
        int wrongAfter;
    };
    constexpr int last = QuestionsPerRound;
    const Case cases[] = {
        {"ok_right_by_list", ButtonPhase::Ok, 5, right, "", Kind::NextQuestion, ButtonPhase::Ok, 0,
         2},
        {"ok_right_by_edit", ButtonPhase::Ok, 5, "", right, Kind::NextQuestion, ButtonPhase::Ok, 0,
         2},
        {"ok_wrong_counts", ButtonPhase::Ok, 3, "Tolice", "", Kind::ShowCorrection,
         ButtonPhase::Next, 3, 3},
        {"ok_empty_is_wrong", ButtonPhase::Ok, last - 1, "", "", Kind::ShowCorrection,
         ButtonPhase::Next, 3, 3},
        {"ok_last_right_finishes", ButtonPhase::Ok, last, right, "", Kind::FinishRound,
         ButtonPhase::Ok, 2, 2},
        {"ok_last_wrong_shows_start_page", ButtonPhase::Ok, last, "", "jetel luční",
         Kind::ShowCorrectionLast, ButtonPhase::StartPage, 3, 2},
        {"next_moves_on_with_any_text", ButtonPhase::Next, 4, "", "", Kind::NextQuestion,
         ButtonPhase::Ok, 0, 2},
        {"next_moves_on_with_right_text", ButtonPhase::Next, 4, right, right, Kind::NextQuestion,
         ButtonPhase::Ok, 0, 2},
        {"start_page_reports_one_more", ButtonPhase::StartPage, last, right, "", Kind::FinishRound,
         ButtonPhase::Ok, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundState state = StateAt(c.questionNo, 2);
        const PressOutcome outcome = Judge(state, c.listText, c.editText, c.phase);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.newPhase, c.newPhase);
        EXPECT_EQ(state.WrongCount, c.wrongAfter);
        EXPECT_EQ(state.QuestionNo, c.questionNo);
        if (c.kind != Kind::NextQuestion) {
            EXPECT_EQ(outcome.wrongAnswers, c.shown);
        }
    }
}

// Only a press in phase OK is an answer. The record keeps the text that was right, else the one
// the level asks for, so a beginner's stray typing or an advanced student's untouched list never
// stands in for what was answered.
TEST(Judge, EachAnswerIsRecordedAsGiven) {
    const std::string right{ItemNames[1]};
    const AnsweredQuestion before{4, "Tolice", false};
    struct Case {
        const char* name;
        ButtonPhase phase;
        bool advanced;
        int questionNo;
        std::string listText;
        std::string editText;
        std::optional<AnsweredQuestion> recorded;
    };
    constexpr int last = QuestionsPerRound;
    const Case cases[] = {
        {"beginner_right_by_list", ButtonPhase::Ok, false, 5, right, "jetel", {{1, right, true}}},
        {"beginner_right_by_edit", ButtonPhase::Ok, false, 5, "Tolice", right, {{1, right, true}}},
        {"advanced_right_by_list", ButtonPhase::Ok, true, 5, right, "jetel", {{1, right, true}}},
        {"beginner_wrong", ButtonPhase::Ok, false, 5, "Tolice", "jetel", {{1, "Tolice", false}}},
        {"advanced_wrong", ButtonPhase::Ok, true, 5, "Tolice", "jetel", {{1, "jetel", false}}},
        {"advanced_nothing_typed", ButtonPhase::Ok, true, 5, "Tolice", "", {{1, "", false}}},
        {"last_wrong", ButtonPhase::Ok, false, last, "", "jetel", {{1, "", false}}},
        {"last_right", ButtonPhase::Ok, true, last, "", right, {{1, right, true}}},
        {"next_adds_nothing", ButtonPhase::Next, false, 5, right, right, std::nullopt},
        {"start_page_adds_nothing", ButtonPhase::StartPage, true, last, "", right, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundState state = StateAt(c.questionNo, 2);
        state.Advanced = c.advanced;
        state.Answers = {before};
        Judge(state, c.listText, c.editText, c.phase);
        std::vector<AnsweredQuestion> expected{before};
        if (c.recorded)
            expected.push_back(*c.recorded);
        EXPECT_EQ(state.Answers, expected);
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

// The window reads the phase back from the button, so a caption must be exactly the text shown
// and nothing else may pass for one.
TEST(Texts, CaptionsAreTheButtonsTextsBothWays) {
    const std::pair<ButtonPhase, std::string_view> captions[] = {
        {ButtonPhase::Ok, "OK"},
        {ButtonPhase::Next, "NEXT"},
        {ButtonPhase::StartPage, "Start page"}};
    for (const auto& [phase, text] : captions) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(ButtonPhaseCaption(phase), text);
        EXPECT_EQ(ButtonPhaseFromCaption(text), phase);
    }
    for (std::string_view other :
         {"", "Ok", "ok", "Next", "next", "Start Page", "Start page ", " OK", "&OK", "Znovu"})
        EXPECT_EQ(ButtonPhaseFromCaption(other), std::nullopt) << '"' << other << '"';
}

TEST(Rounds, BeginRoundClearsEverySlotButKeepsTheLevel) {
    RoundState state;
    state.AskedItems.fill(7);
    state.QuestionNo = QuestionsPerRound;
    state.WrongCount = 4;
    state.CurrentItem = 9;
    state.NextItem = 5;
    state.Advanced = true;
    state.Answers = {{9, "Tolice", false}, {0, "Čičorka pestrá", true}};
    BeginRound(state);
    EXPECT_EQ(state.QuestionNo, 0);
    EXPECT_EQ(state.WrongCount, 0);
    EXPECT_EQ(state.CurrentItem, 0);
    EXPECT_EQ(state.NextItem, -1);
    EXPECT_TRUE(state.Answers.empty());
    EXPECT_TRUE(std::all_of(state.AskedItems.begin(), state.AskedItems.end(),
                            [](int v) { return v == 0; }));
    EXPECT_TRUE(state.Advanced);
}

// The items of one round drawn with the seeds first, first + 1, ...; counts the seeds taken.
std::vector<int> DrawRound(std::uint32_t first, int& seedsTaken) {
    RoundState state;
    BeginRound(state);
    RecordQuestion(state);
    std::uint32_t next = first;
    const SeedSource seed = [&] {
        ++seedsTaken;
        return next++;
    };
    while (state.QuestionNo < QuestionsPerRound) {
        DrawNextItem(state, seed);
        RecordQuestion(state);
    }
    return {state.AskedItems.begin(), state.AskedItems.begin() + state.QuestionNo};
}

// Whole rounds, not single draws: a draw that ignored its seed for a fixed one gives every seed
// the same order, and one that took the clock repeats an order only by a chance of 1 in 17!.
TEST(Rounds, DrawFollowsItsSeedAndReseedsOncePerCall) {
    const std::uint32_t firsts[] = {1, 42, 1000, 0xdeadbeef};
    std::set<std::vector<int>> orders;
    for (std::uint32_t first : firsts) {
        SCOPED_TRACE("first seed " + std::to_string(first));
        int seeds = 0;
        const std::vector<int> order = DrawRound(first, seeds);
        EXPECT_EQ(seeds, QuestionsPerRound - 1);
        EXPECT_EQ(DrawRound(first, seeds), order);
        orders.insert(order);
    }
    EXPECT_EQ(orders.size(), std::size(firsts));
}

TEST(Rounds, LastCandidateIsFoundWhenAllOthersAreAsked) {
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

// The answer a student gives to item: its name, or the next item's name when wrong.
std::string GivenAnswer(int item, bool right) {
    return std::string(ItemNames[static_cast<std::size_t>(right ? item : (item + 1) % ItemCount)]);
}

// Plays a whole round the way the quiz window does, answering in the level's own control.
// answerRight(q) says whether question q is answered right; returns the reported wrong answers.
int PlayRound(RoundState& state, const std::function<bool(int)>& answerRight,
              const SeedSource& seed, std::vector<int>& posed) {
    posed.clear();
    BeginRound(state);
    RecordQuestion(state);
    ButtonPhase phase = ButtonPhase::Ok;
    // Each question takes one press, or two after a wrong answer.
    for (int presses = 0; presses < 2 * QuestionsPerRound; ++presses) {
        if (phase == ButtonPhase::Ok)
            posed.push_back(state.CurrentItem);
        const std::string answer = GivenAnswer(state.CurrentItem, answerRight(state.QuestionNo));
        const PressOutcome outcome =
            state.Advanced ? Judge(state, "", answer, phase) : Judge(state, answer, "", phase);
        phase = outcome.newPhase;
        if (outcome.kind == Kind::FinishRound)
            return outcome.wrongAnswers;
        if (outcome.kind == Kind::NextQuestion) {
            // Past the round's end nothing may be left to draw, and the draw would never end.
            if (state.QuestionNo >= QuestionsPerRound) {
                ADD_FAILURE() << "question " << state.QuestionNo << " did not end the round";
                return -1;
            }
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
    constexpr int last = QuestionsPerRound;
    // A wrong last answer is reported but never reaches WrongCount.
    const Case cases[] = {
        {"all_right", [](int) { return true; }, 0, 0},
        {"all_wrong", [](int) { return false; }, last, last - 1},
        {"only_last_wrong", [](int q) { return q != last; }, 1, 0},
        {"odd_questions_wrong", [](int q) { return q % 2 == 0; }, (last + 1) / 2, last / 2},
        {"first_and_last_wrong", [](int q) { return q != 1 && q != last; }, 2, 1},
    };
    const auto questions = static_cast<std::size_t>(QuestionsPerRound);
    RoundState state;
    std::vector<int> posed;
    for (const Case& c : cases) {
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            state.Advanced = round % 2 == 1;
            const int reported = PlayRound(state, c.right, seed, posed);
            EXPECT_EQ(reported, c.reported);
            EXPECT_EQ(state.WrongCount, c.wrongCountAtEnd);
            EXPECT_EQ(state.QuestionNo, QuestionsPerRound);
            ASSERT_EQ(posed.size(), questions);
            EXPECT_EQ(posed.front(), 0);
            EXPECT_EQ(std::set<int>(posed.begin(), posed.end()).size(), questions);
            EXPECT_TRUE(std::equal(posed.begin(), posed.end(), state.AskedItems.begin()));
            EXPECT_TRUE(std::all_of(state.AskedItems.begin() + QuestionsPerRound,
                                    state.AskedItems.end(), [](int v) { return v == 0; }));

            std::vector<AnsweredQuestion> expected;
            for (std::size_t k = 0; k < posed.size(); ++k) {
                const bool right = c.right(static_cast<int>(k) + 1);
                expected.push_back({posed[k], GivenAnswer(posed[k], right), right});
            }
            EXPECT_EQ(state.Answers, expected);
            const RoundSummary summary = SummariseRound(state, reported);
            EXPECT_EQ(summary.answers, expected);
            EXPECT_EQ(std::count_if(summary.answers.begin(), summary.answers.end(),
                                    [](const AnsweredQuestion& a) { return !a.right; }),
                      c.reported);
            EXPECT_EQ(ScoreText(summary), ScoreText(state.Advanced, c.reported, last));
        }
    }
}

// The window plans the next item when a question is shown. Fed the same seeds, that gives the
// very order that drawing at the press gave; each plan costs one seed, and after the last question
// the plan is the next round's item 0, drawn from no seed.
TEST(Rounds, PlanningAheadKeepsTheOrderOfDrawingAtThePress) {
    std::mt19937 source(77);
    const int drawsPerRound = QuestionsPerRound - 1;
    std::vector<std::uint32_t> seeds(static_cast<std::size_t>(400 * drawsPerRound));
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
        EXPECT_EQ(std::set<int>(planned.AskedItems.begin(),
                                planned.AskedItems.begin() + QuestionsPerRound)
                      .size(),
                  std::size_t(QuestionsPerRound));
        EXPECT_EQ(planSeeds, pressSeeds);
        EXPECT_EQ(planSeeds, std::size_t((round + 1) * drawsPerRound));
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
