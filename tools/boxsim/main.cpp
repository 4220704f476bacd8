// boxsim: emulated caller-ID boxes and other HID devices under Wine, for the tests and
// for running the program without hardware.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "BoxsimClient.h"
#include "Emulator.h"
#include "common/win32/Text.h"

namespace {

const char Usage[] = R"(usage:
  boxsim serve [--server NAME]   emulate devices; commands come from stdin and from
                                 the control pipe \\.\pipe\boxsim-control\NAME
  boxsim call [--server NAME] COMMAND...
                                 send one command to a running boxsim, print its reply
  boxsim install                 put the stand-in HID.dll beside boxsim.exe into this
                                 Wine prefix's system directory (refused outside Wine)
  boxsim --help                  this text
The server name defaults to "boxsim".

)";

std::string DirectoryOfThisProgram() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, length);
    // Keeps the trailing backslash so that a file name can be appended: "C:\box\boxsim.exe" gives
    // "C:\box\".
    return text.substr(0, text.find_last_of('\\') + 1);
}

bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function and the one of Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool Copy(const std::string& source, const std::string& target) {
    // FALSE lets the copy overwrite an existing target, so install can be repeated.
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
        std::fprintf(stderr, "boxsim install: copying %s to %s failed (error %lu)\n", source.c_str(), target.c_str(),
                     GetLastError());
        return false;
    }
    std::printf("installed %s\n", target.c_str());
    return true;
}

int Install() {
    // Replacing HID.dll is only sound in a Wine prefix made for testing; on Windows it
    // would break every HID device of the machine.
    if (!RunningUnderWine()) {
        std::fprintf(stderr, "boxsim install: refused: this is not Wine\n");
        return 1;
    }
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a result of MAX_PATH or
    // more is a failure too.
    if (length == 0 || length >= MAX_PATH) {
        std::fprintf(stderr, "boxsim install: no system directory\n");
        return 1;
    }
    // Wine's own HID.dll goes beside the stand-in, which passes every other device on to it.
    const char* wineDlls = std::getenv("WINEDLLDIR0");
    if (!wineDlls) {
        std::fprintf(stderr, "boxsim install: Wine's library directory is unknown (WINEDLLDIR0 is not set)\n");
        return 1;
    }
    std::string wineHid = wineDlls;
    if (wineHid.rfind("\\??\\", 0) == 0) wineHid.erase(0, 4);
    // The pointer size of this build selects the DLL of the same architecture.
    wineHid += sizeof(void*) == 8 ? "\\x86_64-windows\\hid.dll" : "\\i386-windows\\hid.dll";
    const std::string directory = system;
    return Copy(wineHid, directory + "\\hidwine.dll") &&
                   Copy(DirectoryOfThisProgram() + "hid.dll", directory + "\\hid.dll")
               ? 0
               : 1;
}

// Under Wine, programs hear of plugs and unplugs only through a display.
void WarnWithoutDisplay() {
    if (std::getenv("DISPLAY") != nullptr) return;
    std::fprintf(stderr, "boxsim: warning: no display (DISPLAY is not set): programs are not told when a device is "
                         "plugged or unplugged; run boxsim and the monitor on the same display\n");
}

// One line typed at the console or piped in (UTF-8), as the box's code page 936 bytes.
bool ReadCommand(std::string& line) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails when stdin is a pipe or a file, and then the bytes are read as UTF-8. A
    // real console is read as UTF-16 instead, whatever its code page.
    if (!GetConsoleMode(input, &mode)) {
        if (!std::getline(std::cin, line)) return false;
        line = Utf8ToGbk(line);
    } else {
        std::wstring wide;
        wchar_t buffer[256];
        DWORD got = 0;
        // A line longer than the buffer arrives in several pieces, so they are collected until one
        // brings the newline.
        while (wide.find(L'\n') == std::wstring::npos) {
            if (!ReadConsoleW(input, buffer, 256, &got, nullptr) || got == 0) return false;
            wide.append(buffer, got);
        }
        wide.erase(wide.find(L'\n'));
        line = WideToGbk(wide);
    }
    // Console lines and piped text with Windows line endings leave a carriage return, which would
    // otherwise become part of the last argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

int Serve(const std::string& server) {
    WarnWithoutDisplay();
    Emulator emulator(server);
    // What the program sends the boxes shows as it happens.
    emulator.Observe([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        // Stdout is buffered when it is not a console; without the flush a program reading it
        // through a pipe would see the lines late.
        std::fflush(stdout);
    });
    std::printf("boxsim %s serving; type help for the commands\n", server.c_str());
    std::fflush(stdout);
    // Commands are read on a thread of their own because ReadCommand blocks while this thread
    // waits for the quit. End of input ends just that thread, so the server goes on serving
    // without a stdin.
    std::thread([&emulator] {
        for (std::string line; ReadCommand(line);) {
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            std::printf("%s\n", emulator.Execute(line).c_str());
            std::fflush(stdout);
        }
    }).detach();
    emulator.WaitForQuit();
    return 0;
}

}  // namespace

int main() {
    const std::vector<std::string> argv = CommandLineAsGbk();
    const int argc = static_cast<int>(argv.size());
    std::string mode = argc > 1 ? argv[1] : "--help";
    // Index of the first word after the mode and its option. For "boxsim call --server lab plug x"
    // it moves from 2 to 4, and the command becomes "plug x".
    int next = 2;
    std::string server = "boxsim";
    if (argc > next + 1 && argv[next] == "--server") {
        server = argv[next + 1];
        next += 2;
    }
    try {
        // Words left over after the option fail this test and end in the usage text with exit code
        // 2.
        if (mode == "serve" && next == argc) return Serve(server);
        if (mode == "install" && argc == 2) return Install();
        if (mode == "call" && next < argc) {
            if (argv[next] == "plug" || argv[next] == "unplug") WarnWithoutDisplay();
            std::string command;
            // The words are joined with single blanks, so a command gives the same text whether it
            // was quoted as a whole or not.
            for (int i = next; i < argc; ++i) {
                if (!command.empty()) command += ' ';
                command += argv[i];
            }
            const std::string reply = BoxsimClient(server).Call(command);
            std::printf("%s\n", reply.c_str());
            // The exit code follows the reply: 0 when it begins with "ok", otherwise 1, so scripts
            // need not parse the text.
            return reply.rfind("ok", 0) == 0 ? 0 : 1;
        }
        const bool help = mode == "--help" || mode == "-h" || mode == "help";
        // Help that was asked for, or a call without arguments, goes to stdout with code 0; a
        // command line that fits no mode gets the same text on stderr with code 2.
        std::fprintf(help ? stdout : stderr, "%s%s", Usage, CommandHelp());
        return help ? 0 : 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "boxsim: %s\n", e.what());
        return 1;
    }
}
