#pragma once
// Keeps the program's tray icon in the notification area whenever the area takes icons. At
// log-on the area may refuse an icon (Explorer still starting or busy), and no "TaskbarCreated"
// follows when Explorer was already up: a refused add or change is tried again on a timer
// until the shell takes it, and on every "TaskbarCreated".
#include "app/TrayShell.h"

class TTrayKeeper {
public:
    explicit TTrayKeeper(ITrayShell& shell) : FShell(shell) {}

    // The icon is wanted from now on, showing the title.
    void Show();
    // The icon shows the box state; one not shown yet shows it once it is added.
    void ShowBoxState(bool present);
    // The icon goes and is not wanted any more: nothing is tried again after this.
    void Remove();
    // "TaskbarCreated": a restarted shell has forgotten every icon.
    void OnShellRestarted();
    void OnRetryTimer();

    bool Shown() const { return FShown; }
    TTrayState State() const { return FState; }

private:
    void Add();
    void Retry(bool needed);

    ITrayShell& FShell;
    TTrayState FState = TTrayState::Title;
    bool FWanted = false;
    bool FShown = false;          // after an add the shell took, until a delete or a restart
    bool FStateOutdated = false;  // shown, but a change of state was refused
    bool FRetrying = false;
};
