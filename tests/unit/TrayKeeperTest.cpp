// The tray icon in a notification area that refuses it at first, as at log-on while Explorer
// is still starting or busy.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "app/TrayKeeper.h"
#include "doubles/CaseName.h"

namespace {

// The notification area: it holds at most one icon of ours, refuses what it is told to refuse,
// and, like the real one, refuses to add an icon it holds already.
class TFakeTrayShell : public ITrayShell {
public:
    std::optional<TTrayState> Held;  // what the area shows
    int RefusedAdds = 0, TimedOutAdds = 0, RefusedModifies = 0;
    bool RetryTimer = false;
    int Adds = 0;      // add requests, taken or not
    int Modifies = 0;  // change requests, taken or not

    bool AddIcon(TTrayState state) override {
        ++Adds;
        if (RefusedAdds > 0) return --RefusedAdds, false;
        if (Held) return false;
        Held = state;
        if (TimedOutAdds > 0) return --TimedOutAdds, false;  // carried out, reported as failed
        return true;
    }
    bool ModifyIcon(TTrayState state) override {
        ++Modifies;
        if (!Held) return false;
        if (RefusedModifies > 0) return --RefusedModifies, false;
        Held = state;
        return true;
    }
    bool DeleteIcon() override {
        const bool held = Held.has_value();
        Held.reset();
        return held;
    }
    void StartRetryTimer() override { RetryTimer = true; }
    void StopRetryTimer() override { RetryTimer = false; }
};

struct TrayCase {
    const char* Name;
    // Upper case, what the program does: S show the icon, B a box comes, N the box goes,
    // T the retry timer fires (only while it runs), R "TaskbarCreated" (the shell restarted and
    // forgot the icon), C close. Lower case, what the shell does next: r refuses an add,
    // t carries out an add but reports a failure, m refuses a change.
    std::string Steps;
    std::optional<TTrayState> Held;
    bool Shown;
    bool Retrying;
};

void PrintTo(const TrayCase& row, std::ostream* out) { *out << row.Steps; }

class TrayKeeper : public ::testing::TestWithParam<TrayCase> {};

// Plays the steps of a case (see TrayCase) on a keeper and its shell.
void Play(const std::string& steps, TTrayKeeper& keeper, TFakeTrayShell& shell) {
    for (const char step : steps) {
        switch (step) {
            case 'S': keeper.Show(); break;
            case 'B': keeper.ShowBoxState(true); break;
            case 'N': keeper.ShowBoxState(false); break;
            case 'T':
                if (shell.RetryTimer) keeper.OnRetryTimer();
                break;
            case 'R':
                shell.Held.reset();
                keeper.OnShellRestarted();
                break;
            case 'C': keeper.Remove(); break;
            case 'r': ++shell.RefusedAdds; break;
            case 't': ++shell.TimedOutAdds; break;
            case 'm': ++shell.RefusedModifies; break;
            default: FAIL() << "unknown step " << step;
        }
    }
}

TEST_P(TrayKeeper, IconIsThereOnceTheShellTakesItShowingTheCurrentState) {
    TFakeTrayShell shell;
    TTrayKeeper keeper(shell);
    Play(GetParam().Steps, keeper, shell);
    EXPECT_EQ(shell.Held, GetParam().Held);
    EXPECT_EQ(keeper.Shown(), GetParam().Shown);
    EXPECT_EQ(shell.RetryTimer, GetParam().Retrying);
}

using enum TTrayState;
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayKeeper,
    ::testing::Values(TrayCase{"TakenAtOnce", "S", Title, true, false},
                      TrayCase{"RefusedAddWaitsForTheTimer", "rrS", std::nullopt, false, true},
                      TrayCase{"RefusedAddsAreTriedAgainUntilTaken", "rrSTT", Title, true, false},
                      TrayCase{"RefusedAddStillRetriedAfterManyTicks", "rrrrrSTTTT", std::nullopt, false, true},
                      TrayCase{"AddTakenLaterShowsTheCurrentBoxState", "rrSBTT", BoxPresent, true, false},
                      TrayCase{"AddTakenLaterShowsTheBoxGone", "rrSBNTT", NoBox, true, false},
                      TrayCase{"AddReportedFailedButCarriedOutIsReplaced", "tSBT", BoxPresent, true, false},
                      TrayCase{"RefusedChangeIsTriedAgain", "SmBT", BoxPresent, true, false},
                      TrayCase{"RefusedChangeWaitsForTheTimer", "SmB", Title, true, true},
                      TrayCase{"ShellRestartAddsTheIconAsItIs", "SBR", BoxPresent, true, false},
                      TrayCase{"ShellRestartRefusingTheAddIsRetried", "SBrRT", BoxPresent, true, false},
                      TrayCase{"RestartBeforeTheFirstAddTakenAddsIt", "rSR", Title, true, false},
                      TrayCase{"CloseRemovesTheIcon", "SBC", std::nullopt, false, false},
                      TrayCase{"CloseStopsTheRetries", "rSCTR", std::nullopt, false, false},
                      TrayCase{"NoRestartBeforeShow", "R", std::nullopt, false, false}),
    CaseName{});

// Each change of the icon is a round trip to the shell, and the CRM asks for the box state
// again and again: only a change of state, or one the shell refused, goes to the shell.
TEST(TrayKeeperChanges, OnlyANewStateOrARefusedOneGoesToTheShell) {
    const struct {
        const char* Steps;
        int Modifies;
        TTrayState Held;
    } cases[] = {
        {"SBBB", 1, TTrayState::BoxPresent}, {"SNNN", 1, TTrayState::NoBox},
        {"SBNB", 3, TTrayState::BoxPresent}, {"SmBB", 2, TTrayState::BoxPresent},  // refused, then asked again: shown
        {"SBRB", 1, TTrayState::BoxPresent},                                       // the restart's add showed it
    };
    for (const auto& row : cases) {
        TFakeTrayShell shell;
        TTrayKeeper keeper(shell);
        Play(row.Steps, keeper, shell);
        EXPECT_EQ(shell.Modifies, row.Modifies) << row.Steps;
        EXPECT_EQ(shell.Held, row.Held) << row.Steps;
    }
}

}  // namespace
