#include "BoxsimClient.h"

#include <stdexcept>
#include <vector>

#include "BoxsimWire.h"

namespace {
constexpr DWORD CallTimeoutMs = 10000;
constexpr DWORD ReplyBuffer = 64 * 1024;
} // namespace

std::string BoxsimClient::Call(const std::string& command) const
{
    const std::string pipe = std::string("\\\\.\\pipe\\") + boxsim::ControlPipePrefix + server_;
    std::vector<char> reply(ReplyBuffer);
    DWORD got = 0;
    if (!CallNamedPipeA(pipe.c_str(), const_cast<char*>(command.data()), static_cast<DWORD>(command.size()),
                        reply.data(), ReplyBuffer, &got, CallTimeoutMs)) {
        throw std::runtime_error("boxsim " + server_ + " does not answer (error " + std::to_string(GetLastError()) + ")");
    }
    return std::string(reply.data(), got);
}

std::string BoxsimClient::Check(const std::string& command) const
{
    const std::string reply = Call(command);
    if (reply.rfind("ok", 0) != 0) throw std::runtime_error(command + ": " + reply);
    return reply.size() > 3 ? reply.substr(3) : std::string{};
}

bool BoxsimClient::WaitUntilServing(DWORD timeoutMs) const
{
    const std::string pipe = std::string("\\\\.\\pipe\\") + boxsim::ControlPipePrefix + server_;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        if (WaitNamedPipeA(pipe.c_str(), 100)) return true;
        Sleep(50);
    }
    return false;
}

BoxsimProcess::BoxsimProcess(const std::string& exe, const std::string& server) : client_(server)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    WinHandle nul(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.Get();
    std::string commandLine = "\"" + exe + "\" serve --server " + server;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        throw std::runtime_error("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
    }
    CloseHandle(info.hThread);
    process_ = WinHandle(info.hProcess);
    if (!client_.WaitUntilServing(20000)) {
        TerminateProcess(process_.Get(), 1);
        throw std::runtime_error(exe + " did not start serving");
    }
}

BoxsimProcess::~BoxsimProcess()
{
    try {
        client_.Call("quit");
    } catch (const std::exception&) {
    }
    if (WaitForSingleObject(process_.Get(), 10000) != WAIT_OBJECT_0) TerminateProcess(process_.Get(), 1);
}
