#pragma once
// Drives a running boxsim from another program: its commands over the control pipe, and
// a boxsim.exe started and stopped as a child process.
#include <windows.h>

#include <string>

#include "WinHandle.h"

class BoxsimClient {
public:
    explicit BoxsimClient(std::string server) : server_(std::move(server)) {}

    // The reply to one command, "ok ..." or "error: ...". Throws std::runtime_error when
    // the server cannot be reached.
    std::string Call(const std::string& command) const;
    // The reply without its "ok"; throws std::runtime_error on an error reply.
    std::string Check(const std::string& command) const;
    // Waits until the server's control pipe exists; false after `timeoutMs`.
    bool WaitUntilServing(DWORD timeoutMs) const;

private:
    std::string server_;
};

class BoxsimProcess {
public:
    // Starts `exe` serve --server `server` with no console input or output, and waits until
    // it serves. Throws std::runtime_error when it does not start.
    BoxsimProcess(const std::string& exe, const std::string& server);
    ~BoxsimProcess(); // asks it to quit; ends it when it does not
    BoxsimProcess(const BoxsimProcess&) = delete;
    BoxsimProcess& operator=(const BoxsimProcess&) = delete;

    const BoxsimClient& Client() const { return client_; }

private:
    BoxsimClient client_;
    WinHandle process_;
};
