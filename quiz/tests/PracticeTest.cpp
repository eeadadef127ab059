/*
 * Plays practice rounds, which ask a given list of items instead of the whole catalogue.
 * BeginPractice sets up the RoundState, then Play presses through it to the end and returns the
 * items posed, the counter texts and the summary, which the tests compare with the list. The order
 * matters, because Play starts by recording the question already current in the state. Seeds come
 * from a counting variable held by reference, so a round can be replayed by starting again from
 * the same number.
 */
#include "quiz/Catalogue.h"
#include "quiz/Review.h"
#include "quiz/RoundRules.h"
#include "quiz/tests/PlayRound.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace kvetlor {
namespace {

using Kind = PressOutcome::Kind;

TEST(Practice, AsksEachMissedItemOnceAndEndsAfterThem) {
    struct Case {
        const char* name;
        std::vector<int> items;
        std::function<bool(int)> right;
        int reported;
        std::vector<std::string> counters;
    };
    // The function tells which questions are answered right. In the seven-plant case those are 2
    // and 5, so questions 1, 3, 4, 6 and 7 are wrong and the counter reads 1/1, 2/3, 3/4, 4/6 and
    // 5/7. A wrong last answer counts as well.
    const Case cases[] = {
        {"one_plant_right", {7}, [](int) { return true; }, 0, {}},
        {"one_plant_wrong", {7}, [](int) { return false; }, 1, {" Chyb: 1/1 "}},
        {"three_last_wrong", {12, 0, 5}, [](int q) { return q != 3; }, 1, {" Chyb: 1/3 "}},
        {"seven_two_wrong",
         {1, 3, 4, 9, 11, 15, 17},
         [](int q) { return q == 2 || q == 5; },
         5,
         {" Chyb: 1/1 ", " Chyb: 2/3 ", " Chyb: 3/4 ", " Chyb: 4/6 ", " Chyb: 5/7 "}},
        {"every_plant",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         [](int) { return false; },
         18,
         {}},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundState state;
        // Set before BeginPractice, which must keep the level for the summary to report it.
        state.Advanced = true;
        BeginPractice(state, c.items, Counting(seed));
        EXPECT_EQ(RoundLength(state), static_cast<int>(c.items.size()));
        const Played played = Play(state, c.right, Counting(seed));
        // Sorted on both sides, since the asking order is shuffled.
        EXPECT_EQ(Sorted(played.posed), Sorted(c.items));
        EXPECT_EQ(played.summary.questions, static_cast<int>(c.items.size()));
        EXPECT_EQ(played.summary.wrongAnswers, c.reported);
        EXPECT_TRUE(played.summary.practice);
        EXPECT_TRUE(played.summary.advanced);
        // An empty list means the counters are not compared, which spares writing out eighteen for
        // every_plant.
        if (!c.counters.empty()) {
            EXPECT_EQ(played.counters, c.counters);
        }
        EXPECT_EQ(static_cast<int>(MissedItems(played.summary).size()), c.reported);
        // The next round is a full one, planned from item 0.
        EXPECT_EQ(state.NextItem, 0);
    }
}

// Shuffled from its seed: seeds give different orders, item 0 comes anywhere, and one seed always
// gives the same order.
TEST(Practice, OrderFollowsTheSeedWithNoItemFirstByRule) {
    const std::vector<int> items{0, 2, 5, 8, 10, 13, 16};
    std::set<std::vector<int>> orders;
    std::set<int> firsts;
    for (std::uint32_t first = 1; first <= 40; ++first) {
        std::uint32_t next = first;
        RoundState state;
        BeginPractice(state, items, Counting(next));
        const std::vector<int> order = Play(
                                           state, [](int) { return true; }, Counting(next))
                                           .posed;
        // A fresh state and a counter restarted at the same seed, so nothing carries over from the
        // first play.
        std::uint32_t again = first;
        RoundState replay;
        BeginPractice(replay, items, Counting(again));
        EXPECT_EQ(Play(
                      replay, [](int) { return true; }, Counting(again))
                      .posed,
                  order);
        orders.insert(order);
        firsts.insert(order.front());
    }
    // Forty seeds over 5040 possible orders may collide now and then, so a few repeats are
    // allowed.
    EXPECT_GT(orders.size(), 30u);
    // Each of the seven items came first at least once.
    EXPECT_EQ(firsts.size(), items.size());
}

TEST(Practice, ScoreNamesTheLevelAndThePractice) {
    // Advanced, one wrong answer, seven questions, no answers listed, practice. The score's first
    // number is the wrong answers, so 0 is the best result.
    RoundSummary round{true, 1, 7, {}, true};
    EXPECT_EQ(ScoreText(round), "Pokročilý: Procvičení: Skore: 1 / 7");
    round.advanced = false;
    round.wrongAnswers = 0;
    round.questions = 1;
    EXPECT_EQ(ScoreText(round), "Začátečník: Procvičení: Skore: 0 / 1");
    round.practice = false;
    round.questions = QuestionsPerRound;
    EXPECT_EQ(ScoreText(round), "Začátečník: Skore: 0 / 18");
}

// After a practice the next full round is as ever: item 0 first, eighteen questions.
TEST(Practice, BeginRoundAfterAPracticeIsAFullRound) {
    std::uint32_t seed = 5;
    RoundState state;
    BeginPractice(state, {3, 9}, Counting(seed));
    // All wrong, so the state holds mistakes that would show in the next score if BeginRound kept
    // them.
    Play(
        state, [](int) { return false; }, Counting(seed));
    BeginRound(state);
    EXPECT_EQ(RoundLength(state), QuestionsPerRound);
    const Played full = Play(
        state, [](int) { return true; }, Counting(seed));
    ASSERT_EQ(full.posed.size(), std::size_t(QuestionsPerRound));
    EXPECT_EQ(full.posed.front(), 0);
    EXPECT_EQ(std::set<int>(full.posed.begin(), full.posed.end()).size(),
              std::size_t(QuestionsPerRound));
    EXPECT_FALSE(full.summary.practice);
    EXPECT_EQ(ScoreText(full.summary), "Začátečník: Skore: 0 / 18");
}

} // namespace
} // namespace kvetlor
