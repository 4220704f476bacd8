/*
 * Sends text commands to a boxsim server over its control pipe. Each Call opens the pipe,
 * exchanges one message and closes it, so nothing but the server's name is kept between commands.
 */
#include "BoxsimClient.h"

#include <stdexcept>
#include <vector>

#include "BoxsimWire.h"
#include "common/win32/TickCount64.h"

namespace {
constexpr DWORD CallTimeoutMs = 10000;
constexpr DWORD ReplyBuffer = 64 * 1024;
}  // namespace

std::string BoxsimClient::Call(const std::string& command) const {
    const std::string pipe = std::string("\\\\.\\pipe\\") + boxsim::ControlPipePrefix + server_;
    std::vector<char> reply(ReplyBuffer);
    DWORD got = 0;
    // A reply larger than ReplyBuffer makes this fail too, and so ends in the exception.
    if (!CallNamedPipeA(pipe.c_str(), const_cast<char*>(command.data()), static_cast<DWORD>(command.size()),
                        reply.data(), ReplyBuffer, &got, CallTimeoutMs)) {
        throw std::runtime_error("boxsim " + server_ + " does not answer (error " + std::to_string(GetLastError()) +
                                 ")");
    }
    return std::string(reply.data(), got);
}

std::string BoxsimClient::Check(const std::string& command) const {
    const std::string reply = Call(command);
    if (reply.rfind("ok", 0) != 0) throw std::runtime_error(command + ": " + reply);
    // Skips "ok" and its separator: "ok abc" gives "abc", and a bare "ok" gives an empty string.
    return reply.size() > 3 ? reply.substr(3) : std::string{};
}

bool BoxsimClient::WaitUntilServing(DWORD timeoutMs) const {
    const std::string pipe = std::string("\\\\.\\pipe\\") + boxsim::ControlPipePrefix + server_;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        if (WaitNamedPipeA(pipe.c_str(), 100)) return true;
        // WaitNamedPipeA returns at once while no such pipe exists, so without the sleep this loop
        // would spin.
        Sleep(50);
    }
    return false;
}
