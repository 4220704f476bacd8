#pragma once
// The box emulator: emulated HID devices that look real to SetupAPI and CreateFileA,
// driven by text commands (see CommandHelp) from stdin, the control pipe or a test.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "BoxBehaviour.h"
#include "IoLoop.h"

struct DeviceConfig {
    std::string name;
    std::uint16_t vendorId = 0x0C70;
    std::uint16_t productId = 0x0000;
    std::uint16_t versionNumber = 0x0100;
    BoxType type = BoxType::Modern;
    std::size_t inputLength = 9;  // report ID 4 and one character with zero padding
    bool locked = false;          // read/write opens are refused; opens without access work
    bool held = false;            // another program holds it from the moment it is plugged in
    // A real box says one report per poll of its endpoint, and a reader that keeps reading
    // never loses one. The emulator says a whole line at once, so each handle keeps what its
    // reader has not taken yet, up to far more than any line: only a handle that is never
    // read loses its oldest reports.
    std::size_t bufferedReports = 4096;
};

class EmulatedDevice;

class Emulator {
public:
    // Serves under `server` (letters, digits, '-' and '_'): its control pipe is
    // \\.\pipe\boxsim-control\<server>. Throws std::runtime_error when the name is taken.
    explicit Emulator(std::string server);
    ~Emulator();  // unplugs every device
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Runs one command line and returns the reply: "ok", optionally followed by a value
    // and further lines, or "error: <reason>". Callable from any thread.
    std::string Execute(const std::string& commandLine);
    // What "status NAME" tells, as numbers: how often the device was opened since it was
    // plugged, how many handles are open on it now (not broken), how many of these have a
    // read waiting for a report, and how many input reports wait to be read on them.
    // -1 each when there is no such device.
    struct DeviceStatus {
        int opens = -1;
        int openHandles = -1;
        int readingHandles = -1;
        int unreadReports = -1;
    };
    DeviceStatus Status(const std::string& name);
    // Receives a line for every command a box takes in full and every answer it gives
    // ("NAME <- ATD0123", "NAME -> ATDOK"), on the emulator's thread.
    using Observer = std::function<void(const std::string&)>;
    void Observe(Observer observer);
    // Blocks until a "quit" command arrived.
    void WaitForQuit();

    const std::string& Server() const { return server_; }

private:
    std::string Run(const std::vector<std::string>& words);
    EmulatedDevice& Device(const std::string& name);
    std::string Plug(const std::vector<std::string>& words);
    std::string Fault(EmulatedDevice& device, const std::vector<std::string>& words);
    void Listen(const std::string& pipeName, std::string (Emulator::*answer)(const std::string&));
    std::string Serve(const std::string& request);
    void Track(const std::shared_ptr<PipeConnection>& pipe);

    // Device names as the system compares them in paths: without regard to case.
    struct NameLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return std::lexicographical_compare(
                a.begin(), a.end(), b.begin(), b.end(),
                [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
        }
    };

    std::string server_;
    std::map<std::string, std::unique_ptr<EmulatedDevice>, NameLess> devices_;
    std::vector<std::weak_ptr<PipeConnection>> pipes_;  // the service and control pipes' ends
    Observer observer_;
    HANDLE quitEvent_;
    IoLoop loop_;  // last: its thread stops before the state above goes
};

// The text that `help` and `boxsim --help` show.
const char* CommandHelp();
