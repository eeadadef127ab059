#include "quiz/Catalogue.h"
#include "quiz/RoundRules.h"
#include "quiz/tests/PlayRound.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace kvetlor {
namespace {

RoundState Leaving(const std::vector<int>& leftOut) {
    RoundState state;
    for (int item : leftOut)
        state.LeftOut[static_cast<std::size_t>(item)] = true;
    return state;
}

std::vector<int> Asked(const RoundState& state) {
    std::vector<int> items;
    for (int item = 0; item < ItemCount; ++item)
        if (!state.LeftOut[static_cast<std::size_t>(item)])
            items.push_back(item);
    return items;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> items;
    for (int item = first; item <= last; ++item)
        items.push_back(item);
    return items;
}

// Whole rounds as the window plays them, with every fourth question wrong: the round asks each
// plant that is not left out once and no other, item 0 first where it is asked, ends after the
// last of them, and scores out of the questions it asked. The plan made at the last question is
// the next round's first item, never a plant left out.
TEST(LeftOut, FullRoundsAskEveryOtherPlantOnce) {
    struct Case {
        const char* name;
        std::vector<int> leftOut;
        std::string beginnerScore;
    };
    const Case cases[] = {
        {"none", {}, "Začátečník: Skore: 5 / 18"},
        {"two", {4, 12}, "Začátečník: Skore: 4 / 16"},
        {"item_zero", {0}, "Začátečník: Skore: 5 / 17"},
        {"item_zero_and_the_last", {0, 5, 17}, "Začátečník: Skore: 4 / 15"},
        {"all_but_item_zero", Range(1, 17), "Začátečník: Skore: 1 / 1"},
        {"all_but_the_last", Range(0, 16), "Začátečník: Skore: 1 / 1"},
    };
    const auto right = [](int q) { return q % 4 != 1; };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        std::set<std::vector<int>> orders;
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            RoundState state = Leaving(c.leftOut);
            state.Advanced = round % 2 == 1;
            const std::vector<int> asked = Asked(state);
            const int length = static_cast<int>(asked.size());
            BeginRound(state, Counting(seed));
            // A round longer than its plants would draw for ever.
            ASSERT_EQ(RoundLength(state), length);
            const Played played = Play(state, right, Counting(seed));
            orders.insert(played.posed);

            EXPECT_EQ(Sorted(played.posed), asked);
            if (!state.LeftOut[0]) {
                EXPECT_EQ(played.posed.front(), 0);
            }
            EXPECT_EQ(played.summary.questions, length);
            int wrong = 0;
            for (int q = 1; q <= length; ++q)
                wrong += right(q) ? 0 : 1;
            EXPECT_EQ(played.summary.wrongAnswers, wrong);
            EXPECT_EQ(ScoreText(played.summary), ScoreText(state.Advanced, wrong, length));
            if (!state.Advanced) {
                EXPECT_EQ(ScoreText(played.summary), c.beginnerScore);
            }
            ASSERT_TRUE(IsItem(state.NextItem));
            EXPECT_FALSE(state.LeftOut[static_cast<std::size_t>(state.NextItem)]);
            if (!state.LeftOut[0]) {
                EXPECT_EQ(state.NextItem, 0);
            }
        }
        // The plants after the first come in a drawn order.
        EXPECT_EQ(orders.size() > 1, Asked(Leaving(c.leftOut)).size() > 1) << c.name;
    }
}

TEST(LeftOut, FirstItemIsZeroUnlessItIsLeftOut) {
    const SeedSource noSeed = [] {
        ADD_FAILURE() << "item 0 is first without a draw";
        return 0u;
    };
    EXPECT_EQ(FirstItem(Leaving({}), noSeed), 0);
    EXPECT_EQ(FirstItem(Leaving({3, 17}), noSeed), 0);

    // Drawn, and so from any of the plants that stay.
    const RoundState state = Leaving(Range(0, 14));
    std::set<int> firsts;
    std::uint32_t seed = 1;
    for (int k = 0; k < 60; ++k) {
        const int first = FirstItem(state, Counting(seed));
        EXPECT_GE(first, 15);
        firsts.insert(first);
    }
    EXPECT_EQ(firsts, (std::set<int>{15, 16, 17}));
}

// A practice asks its own plants, however many are left out of the full rounds: its order comes
// from its one seed as ever, and its score counts out of its own questions.
TEST(LeftOut, PracticeRoundsAreUnaffected) {
    const std::vector<int> items{1, 5, 8, 13};
    for (std::uint32_t first = 1; first <= 20; ++first) {
        SCOPED_TRACE("first seed " + std::to_string(first));
        std::vector<int> orders[2];
        const std::vector<int> leftOuts[2] = {{}, {0, 4, 12, 17}};
        for (int k = 0; k < 2; ++k) {
            RoundState state = Leaving(leftOuts[k]);
            state.Advanced = true;
            std::uint32_t seed = first;
            BeginPractice(state, items, Counting(seed));
            EXPECT_EQ(seed, first + 1) << "one seed for the practice's order";
            EXPECT_EQ(RoundLength(state), 4);
            const Played played = Play(
                state, [](int q) { return q != 2; }, Counting(seed));
            EXPECT_EQ(Sorted(played.posed), items);
            EXPECT_EQ(ScoreText(played.summary), "Pokročilý: Procvičení: Skore: 1 / 4");
            orders[k] = played.posed;
        }
        EXPECT_EQ(orders[0], orders[1]);
    }
}

} // namespace
} // namespace kvetlor
