#pragma once
// Drives a running boxsim from another program: its commands over the control pipe.
#include <windows.h>

#include <string>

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
