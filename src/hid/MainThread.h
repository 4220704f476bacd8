#pragma once
// Port to the main (GUI) thread: a worker thread hands it a call and waits until the call
// has run there, so that every handler runs on the main thread and no state needs a lock.
// The Win32 adapter sends a message to a hidden window; tests use a queue they pump.
#include <functional>

class IMainThread {
public:
    virtual ~IMainThread() = default;

    // Worker side, never the main thread: runs call on the main thread and returns once it
    // has finished there. True when it ran to its end; false when it did not run because
    // the main thread takes no more calls (Close), or when it raised (the exception stays on
    // the main thread's side and is dropped there).
    virtual bool Run(const std::function<void()>& call) = 0;

    // Main side: returns once ended() holds, running the calls that workers hand over
    // meanwhile. A worker calls Wake after it changed what ended() reads.
    virtual void WaitDispatching(const std::function<bool()>& ended) = 0;
    // Any thread: makes a running WaitDispatching look at ended() again.
    virtual void Wake() = 0;

    // Main side: from now on no handed-over call runs; Run returns false, also to workers
    // that are waiting in it now.
    virtual void Close() = 0;
};
