#include "app/TrayKeeper.h"

void TTrayKeeper::Show() {
    FWanted = true;
    FState = TTrayState::Title;
    Add();
}

// The CRM's state query shows the state again and again: an icon that shows it already is
// left alone, since every change is a round trip to the shell that the next query waits for.
void TTrayKeeper::ShowBoxState(bool present) {
    const TTrayState state = present ? TTrayState::BoxPresent : TTrayState::NoBox;
    if (state == FState && !FStateOutdated) return;
    FState = state;
    if (!FShown) return;  // the add that the timer or the shell's restart makes shows it
    FStateOutdated = !FShell.ModifyIcon(FState);
    Retry(FStateOutdated);
}

void TTrayKeeper::Remove() {
    FWanted = false;
    Retry(false);
    FShell.DeleteIcon();
    FShown = false;
}

void TTrayKeeper::OnShellRestarted() {
    if (FWanted) Add();
}

void TTrayKeeper::OnRetryTimer() {
    if (!FWanted) return Retry(false);
    if (!FShown) return Add();
    FStateOutdated = !FShell.ModifyIcon(FState);
    Retry(FStateOutdated);
}

// The icon is known by its window and number, so the delete cannot reach an icon of an
// earlier process; what it clears is this window's own icon from an add that the shell carried
// out after reporting a time-out, which would make every later add fail.
void TTrayKeeper::Add() {
    FShell.DeleteIcon();
    FShown = FShell.AddIcon(FState);
    FStateOutdated = false;
    Retry(!FShown);
}

void TTrayKeeper::Retry(bool needed) {
    if (needed == FRetrying) return;
    FRetrying = needed;
    if (needed) FShell.StartRetryTimer();
    else FShell.StopRetryTimer();
}
