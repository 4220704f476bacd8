// A CRM that misbehaves with the mailbox, for the tests of what the monitor makes of it:
//   leave BYTES   writes a record into the slot with nobody told (no monitor runs), prints
//                 "ready" and keeps the mailbox open until it is stopped, as a CRM does
//   die BYTES     takes the mutex, copies BYTES without their NUL over the record in the slot,
//                 and ends holding the mutex, as a CRM killed in the middle of its copy
//   hold MS       takes the mutex, prints "held", holds it MS milliseconds, and lets go
// BYTES are hexadecimal bytes in one argument ("05 31 32"). Exit code 0 when it did what it
// was asked, 1 when the mailbox could not be had, 2 for a bad command line.
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "crm/Mailbox.h"

namespace {

std::string Bytes(const char* hex) {
    std::istringstream in(hex);
    std::string bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) bytes += static_cast<char>(value);
    return bytes;
}

// One line with a bare LF, as the tests read it.
void Say(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    // Made here when no monitor runs; opened when one does.
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kCrmMailboxSize, kCrmMailboxName);
    auto* view =
        mapping ? static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kCrmMailboxSize)) : nullptr;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, (std::string(kCrmMailboxName) + ".Mtx").c_str());
    if (view == nullptr || mutex == nullptr) return 1;
    const DWORD taken = WaitForSingleObject(mutex, 30000);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return 1;

    if (mode == "leave") {
        const std::string record = Bytes(argv[2]);
        record.copy(view, record.size());
        view[record.size()] = 0;
        ReleaseMutex(mutex);
        Say("ready");
        Sleep(INFINITE);
    }
    if (mode == "die") {
        const std::string part = Bytes(argv[2]);
        part.copy(view, part.size());
        ExitProcess(0);  // the mutex is abandoned
    }
    if (mode == "hold") {
        Say("held");
        Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
        ReleaseMutex(mutex);
        return 0;
    }
    return 2;
}
