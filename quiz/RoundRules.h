#pragma once

#include "quiz/Album.h"
#include "quiz/Catalogue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvetlor {

inline constexpr int QuestionsPerRound = 18;
// A round asks each plant once: with more questions than plants the draw would never end.
static_assert(QuestionsPerRound <= ItemCount);

// One question as it was answered: the plant asked, the answer as the student typed or picked it
// (empty for none), and whether it was right.
struct AnsweredQuestion {
    int item = 0;
    std::string answer;
    bool right = false;
    // The photographs the question showed.
    QuestionFiles photographs{};

    friend bool operator==(const AnsweredQuestion&, const AnsweredQuestion&) = default;
};

// The running round. The quiz window owns the one instance; tests make their own.
struct RoundState {
    int CurrentItem = 0;
    // Number of the question on screen, and so of the items posed so far this round.
    int QuestionNo = 0;
    int WrongCount = 0;
    // Slot k holds the item posed as question k + 1; slots past the round stay 0.
    std::array<int, 1001> AskedItems{};
    bool Advanced = false;
    // The item the next question will pose, drawn when the current one is shown so that its
    // photographs can be prepared meanwhile; -1 until then.
    int NextItem = -1;
    // Each question judged this round, in the order asked.
    std::vector<AnsweredQuestion> Answers;
    // A practice round's items in the order it asks them; empty in a full round.
    std::vector<int> PracticeOrder;
    // Plants no round asks, having no photograph; they stay from round to round.
    std::array<bool, ItemCount> LeftOut{};
    // The photographs this round shows of each plant; a practice round keeps its round's.
    RoundPhotographs Photos;
};

// The quiz button's caption is the state of the answer cycle.
enum class ButtonPhase { Ok, Next, StartPage };

std::string_view ButtonPhaseCaption(ButtonPhase phase);
// The phase a caption stands for; nullopt for a caption the button never carries.
std::optional<ButtonPhase> ButtonPhaseFromCaption(std::string_view caption);

struct PressOutcome {
    enum class Kind { ShowCorrection, ShowCorrectionLast, NextQuestion, FinishRound };
    Kind kind = Kind::NextQuestion;
    // The wrong answers to show on the counter (corrections) or to report (FinishRound).
    int wrongAnswers = 0;
    // The caption the button takes after this press.
    ButtonPhase newPhase = ButtonPhase::Ok;

    friend bool operator==(const PressOutcome&, const PressOutcome&) = default;
};

// Gives the seed for one draw of the next item. The program uses the clock.
using SeedSource = std::function<std::uint32_t()>;

// Low 32 bits of the high-resolution clock.
std::uint32_t ClockSeed();

// Item 0, unless it is left out: then one drawn among the plants that are not.
int FirstItem(const RoundState& state, const SeedSource& seed = ClockSeed);
// Begins a full round at its FirstItem; what is left out and the photographs stay.
void BeginRound(RoundState& state, const SeedSource& seed = ClockSeed);
// Begins a practice round of items (at least one), each asked once in an order shuffled from one
// seed, the first of them at once: no item 0 first, and the round is as long as the list. The
// level stays.
void BeginPractice(RoundState& state, const std::vector<int>& items,
                   const SeedSource& seed = ClockSeed);
// The number of questions this round asks: QuestionsPerRound, fewer when plants are left out,
// or a practice round's own.
int RoundLength(const RoundState& state);
void RecordQuestion(RoundState& state);
// Reseeds once from seed, then draws uniformly among all ItemCount items until one neither asked
// this round nor left out comes up. Only called while QuestionNo < RoundLength, so a candidate
// always remains.
void DrawNextItem(RoundState& state, const SeedSource& seed = ClockSeed);

// Decides NextItem once the current question is shown: after the last question the next full
// round's FirstItem, otherwise one DrawNextItem on the round as it stands (reseeded from seed now),
// or a practice round's next item. The round itself is unchanged, so the order is as random as
// drawing at the press.
void PlanNextItem(RoundState& state, const SeedSource& seed = ClockSeed);
// Makes the planned item current and clears the plan; draws at once when none was planned.
void MoveToNextItem(RoundState& state, const SeedSource& seed = ClockSeed);

// Judges one press of the quiz button and counts a wrong answer where the phase rules say so.
// Both answer texts are always tested, whatever the level; equality is exact. A press in phase
// OK is an answer and goes into Answers: the text that was right, else the level's own text.
PressOutcome Judge(RoundState& state, std::string_view listText, std::string_view editText,
                   ButtonPhase phase);

// What the result panel shows of a finished round.
struct RoundSummary {
    bool advanced = false;
    // As the score reports them: a wrong last answer counts although WrongCount never took it.
    int wrongAnswers = 0;
    int questions = 0;
    std::vector<AnsweredQuestion> answers;
    // A practice round of missed plants, not a full round.
    bool practice = false;
};

// The round as it stands when a press finishes it with the reported wrong answers.
RoundSummary SummariseRound(const RoundState& state, int wrongAnswers);

std::string QuestionLabel(int n);
std::string WrongLabel(int w, int n);
std::string ScoreText(bool advanced, int w, int n);
// A practice round's score reads "Pokročilý: Procvičení: Skore: 1 / 7".
std::string ScoreText(const RoundSummary& summary);

} // namespace kvetlor
