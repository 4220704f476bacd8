#pragma once
// One thread that runs every piece of emulator state: completions of overlapped pipe I/O
// and tasks posted from other threads arrive through one I/O completion port, so no
// state of the emulator needs a lock.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "WinHandle.h"

class IoLoop {
public:
    IoLoop();
    ~IoLoop();  // stops and joins the thread
    IoLoop(const IoLoop&) = delete;
    IoLoop& operator=(const IoLoop&) = delete;

    // Runs `task` on the loop's thread. Callable from any thread.
    void Post(std::function<void()> task);
    // Runs `task` on the loop's thread and waits for it; runs it at once when called there.
    void Run(const std::function<void()>& task);
    bool OnLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Routes the completions of a handle opened for overlapped I/O to the loop.
    bool Attach(HANDLE handle);

private:
    void Loop();

    WinHandle port_;
    std::thread thread_;
};

// One overlapped operation in flight: `done` runs on the loop's thread with the error
// (0 on success) and the byte count, then the operation is freed.
struct IoOperation : OVERLAPPED {
    explicit IoOperation(std::function<void(DWORD error, DWORD bytes)> onDone)
        : OVERLAPPED{}, done(std::move(onDone)) {}
    std::function<void(DWORD error, DWORD bytes)> done;
};

// One server end of a message-mode named pipe, served on the loop. Keeps itself alive
// while an operation is in flight.
class PipeConnection : public std::enable_shared_from_this<PipeConnection> {
public:
    // Creates one more instance of the pipe \\.\pipe\<name>; an invalid connection when
    // the system refuses. `outbound` makes a pipe clients may only read.
    static std::shared_ptr<PipeConnection> Create(IoLoop& loop, const std::string& name, bool outbound,
                                                  DWORD bufferSize);

    // Waits for a client to open the instance. `connected` runs on the loop's thread, and
    // never once the connection has been closed there.
    void AwaitClient(std::function<void(std::shared_ptr<PipeConnection>)> connected);
    // Reads messages until the client goes; `closed` runs once then.
    void ReadMessages(std::function<void(const std::string&)> message, std::function<void()> closed);
    // Sends messages one at a time, in order. At most `limit` wait; the oldest is dropped.
    void Send(std::string message, std::size_t limit);
    // Ends the connection; operations in flight complete with an error.
    void Close();
    bool Connected() const { return connected_ && pipe_.Valid(); }

private:
    PipeConnection(IoLoop& loop, HANDLE pipe) : loop_(loop), pipe_(pipe) {}
    void ReadNext();
    void WriteNext();
    void Ended();

    IoLoop& loop_;
    WinHandle pipe_;
    bool connected_ = false;
    bool writing_ = false;
    std::deque<std::string> outgoing_;
    std::function<void(const std::string&)> onMessage_;
    std::function<void()> onClosed_;
};
