/*
 * Keeps a set of emulated HID devices and answers two pipes for them. Text commands, from the
 * control pipe or a caller of Execute, end in Run, which plugs devices, makes them speak, sets
 * faults and reads back their state. Binary requests from the service pipe go to Serve, which
 * finds the device by name and lets it identify itself or take a feature report; the box's answer
 * is framed as input reports for the device's open handles. Commands pass through loop_.Run with
 * locals captured by reference, so this relies on Run having finished when it returns.
 */
#include "Emulator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "BoxsimWire.h"
#include "DeviceNode.h"
#include "HandleServer.h"

namespace {

// In bytes; both kinds of pipe are created with it.
constexpr DWORD MessageBuffer = 64 * 1024;

std::runtime_error Error(const std::string& text) { return std::runtime_error(text); }

// Names become parts of pipe names and of the node's instance, "server&name". Keeping out the
// backslash and & means no two pairs of server and device give the same instance.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 24) return false;
    for (char c : name) {
        // The cast matters: isalnum is undefined for negative values, which a plain char above 127
        // may be.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    }
    return true;
}

std::uint16_t ParseHex16(const std::string& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // For empty text `end` already points at the terminator, so the *end test alone would let it
    // pass as 0. Fewer than four digits are accepted: "5" gives 5, "0C70" gives 3184, and "12G4"
    // stops at the G and is refused.
    if (text.empty() || text.size() > 4 || *end != '\0') throw Error("not a 4-digit hex number: " + text);
    return static_cast<std::uint16_t>(value);
}

// Runs of blanks count as one separator, and a line of blanks gives no words at all, which Execute
// refuses.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The rest of the line after its first `count` words, as typed.
std::string RestAfter(const std::string& line, std::size_t count) {
    std::size_t at = 0;
    // Each pass skips blanks, then a word, and leaves `at` on the blank behind it. For "say box1
    // a  b" and two words, `at` goes to 3, then 8; the last skip moves it to 10 and "a  b" is
    // returned with its inner blanks.
    for (std::size_t i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        // The line ends within or right after the counted words, so there is no rest.
        if (at == std::string::npos) return {};
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string{} : line.substr(at);
}

// The break goes before the line, so a reply that starts as "ok" stays a bare "ok" when there is
// nothing to list and never gains a trailing break.
void AppendLine(std::string& text, const std::string& line) {
    text += '\n';
    text += line;
}

std::string Hex(const Report& report) {
    std::string text;
    // Room for a blank, two digits and the terminator. The first byte gets no blank: 0C and 70
    // give "0C 70".
    char byte[4];
    for (std::uint8_t b : report) {
        std::snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", b);
        text += byte;
    }
    return text;
}

}  // namespace

// One emulated HID device: its node in the system, what serves its handles, and the box
// behind it.
class EmulatedDevice {
public:
    EmulatedDevice(IoLoop& loop, const std::string& server, DeviceConfig config, const Emulator::Observer& observer)
        : observer_(observer), config_(std::move(config)),
          node_(config_.vendorId, config_.productId, server + "&" + config_.name), box_(config_.type) {
        // A locked device is served through a pipe, any other through a device object whose name
        // carries this process's id. Both stand behind HandleServer, so the rest of the class need
        // not know which it has.
        handles_ = config_.locked
                       ? ServeAsLockedPipe(loop, boxsim::DevicePipePrefix + server + "\\" + config_.name)
                       : ServeAsDeviceObject(boxsim::DeviceObjectName(GetCurrentProcessId(), server, config_.name),
                                             config_.inputLength, config_.bufferedReports);
        if (config_.held) node_.Hold();  // before any program can see the device
        // Last, because the interface may only become present once handles_ has a target for it to
        // link to.
        node_.Plug(handles_->Target());
    }
    ~EmulatedDevice() {
        // No new handle finds it, then the open ones break.
        node_.Unplug();
        handles_.reset();
    }

    const DeviceConfig& Config() const { return config_; }
    const std::string& Path() const { return node_.InterfacePath(); }
    BoxFaults& Faults() { return faults_; }
    BoxBehaviour& Box() { return box_; }
    DeviceObject::Counts Count() const { return handles_->Count(); }
    // Another program holds the device, or lets go: with no notice, as on Windows.
    void Hold() { node_.Hold(); }
    void Release() { node_.Release(); }
    bool Held() const { return node_.Held(); }
    void Say(const std::vector<Report>& reports) { handles_->Say(reports); }
    // Breaks every open handle, as a device whose I/O fails does.
    void BreakHandles() { handles_->BreakHandles(); }
    // The system slept and woke up: the device stayed plugged and listed, but every handle
    // opened before died on the way, its waiting reads hanging, with no notice.
    void Resume() { handles_->StrandHandles(); }
    // Off the bus for a moment: gone from the system and back under the same path, every
    // handle opened before broken, as when a box is pulled and put back between two scans.
    void Drop() {
        // The order matters: with the link gone no new handle can arrive while the old ones are
        // broken, and handles opened after the second Plug are not hit by the break. handles_
        // itself is kept, so the path leads to the same target again. Unplug also ends a hold.
        node_.Unplug();
        handles_->BreakHandles();
        node_.Plug(handles_->Target());
    }

    // Answers the HID calls that do not go through reads on a handle. The reply starts zeroed, so
    // an error left at 0 means success.
    boxsim::ServiceReply Serve(const boxsim::ServiceRequest& request) {
        boxsim::ServiceReply reply{};
        // Tested before the operation is looked at, so feature reports fail as well while this
        // fault is on.
        if (faults_.unidentifiable) {
            reply.error = ERROR_GEN_FAILURE;
            return reply;
        }
        if (request.op == boxsim::ServiceOp::Identify) {
            reply.vendorId = config_.vendorId;
            reply.productId = config_.productId;
            reply.versionNumber = config_.versionNumber;
            // HID leaves the usage pages from FF00 up to vendors.
            reply.usagePage = 0xFF00;
            reply.usage = 1;
            reply.inputReportLength = static_cast<std::uint16_t>(config_.inputLength);
            reply.featureReportLength = FeatureLength;
        } else if (request.op == boxsim::ServiceOp::SetFeature) {
            // A report of the wrong length or one refused by the fault never reaches the box, so
            // it does not appear in the box's log and does not count towards an unconfirmed fault.
            if (request.reportLength != FeatureLength) reply.error = ERROR_INVALID_PARAMETER;
            else if (faults_.refuseFeatures) reply.error = ERROR_GEN_FAILURE;
            else {
                // The count is taken before the box sees the report: if it has grown afterwards,
                // this report added a command line, and the observer hears of that line before its
                // answer.
                const std::size_t commands = box_.Commands().size();
                const auto answer = box_.TakeFeatureReport(request.report, request.reportLength);
                if (box_.Commands().size() > commands) Tell(" <- " + Escaped(box_.Commands().back()));
                if (answer) {
                    // The reports go out before the observer is told, so whoever it notifies can
                    // count on the answer having been handed to the open handles.
                    Say(FrameLine(*answer, config_.inputLength, faults_));
                    Tell(" -> " + *answer);
                }
                // The box has already taken the report here; only the caller is told that it
                // failed. With a count of 2, the first report leaves 1 and succeeds, the second
                // reaches 0 and gets the error, and later ones succeed again since the count stays
                // at 0.
                if (faults_.unconfirmedIn > 0 && --faults_.unconfirmedIn == 0) reply.error = faults_.unconfirmedError;
            }
        } else {
            reply.error = ERROR_INVALID_FUNCTION;
        }
        return reply;
    }

private:
    // Told to clients by Identify and demanded of them by SetFeature, so the two cannot drift
    // apart.
    static constexpr std::uint16_t FeatureLength = 2;

    void Tell(const std::string& what) const {
        if (observer_) observer_(config_.name + what);
    }

    // Refers to the emulator's own member, so an observer set by Observe also reaches devices
    // plugged earlier. The device must not outlive the emulator.
    const Emulator::Observer& observer_;
    // Must stay declared ahead of node_ and box_: members are initialised in the order of
    // declaration, and both take values from it.
    DeviceConfig config_;
    DeviceNode node_;
    BoxBehaviour box_;
    BoxFaults faults_;
    std::unique_ptr<HandleServer> handles_;
};

// The event is a manual-reset one: once quit has set it, it stays set, so WaitForQuit returns even
// when called after the command.
Emulator::Emulator(std::string server)
    : server_(std::move(server)), quitEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    if (!ValidName(server_)) throw Error("invalid server name: " + server_);
    loop_.Run([this] {
        Listen(boxsim::ServicePipePrefix + server_, &Emulator::Serve);
        Listen(boxsim::ControlPipePrefix + server_, &Emulator::Execute);
    });
}

Emulator::~Emulator() {
    loop_.Run([this] {
        const bool any = !devices_.empty();
        // Destroying each device takes it out of the system. One notice for the whole set follows,
        // and only if there was a device to lose.
        devices_.clear();
        if (any) BroadcastDeviceNodesChanged();
        // No client may reach this server's pipes once it is gone, nor a later one's
        // under the same name.
        for (const auto& weak : pipes_) {
            if (auto pipe = weak.lock()) pipe->Close();
        }
    });
    // Closed after the pipes, because a quit command arriving on one of them would still set it.
    CloseHandle(quitEvent_);
}

// Each pipe instance serves one client; the next instance waits as soon as one is taken.
void Emulator::Listen(const std::string& pipeName, std::string (Emulator::*answer)(const std::string&)) {
    auto listener = PipeConnection::Create(loop_, pipeName, false, MessageBuffer);
    if (!listener) throw Error("cannot create the pipe " + pipeName);
    Track(listener);
    listener->AwaitClient([this, pipeName, answer](std::shared_ptr<PipeConnection> connection) {
        // The next instance is set up before this client's messages are read, so a second client
        // need not wait for the first to finish.
        Listen(pipeName, answer);
        // The callback is handed to the connection itself; a strong pointer inside it could keep
        // the connection alive for good.
        std::weak_ptr<PipeConnection> weak = connection;
        connection->ReadMessages(
            [this, weak, answer](const std::string& message) {
                // `answer` is Serve on the service pipe and Execute on the control pipe, the one
                // difference between them. Nothing is sent when the connection has gone.
                if (auto c = weak.lock()) c->Send((this->*answer)(message), 1);
            },
            [] {});
    });
}

// Only weak pointers are kept, for the destructor to close what is still open. Dropping the
// expired ones here keeps the list from growing with each client that came and went.
void Emulator::Track(const std::shared_ptr<PipeConnection>& pipe) {
    std::erase_if(pipes_, [](const auto& weak) { return weak.expired(); });
    pipes_.push_back(pipe);
}

std::string Emulator::Serve(const std::string& message) {
    boxsim::ServiceRequest request{};
    boxsim::ServiceReply reply{};
    // The message must have exactly the size of the structure, so client and server have to agree
    // on its layout. A message of another size still gets a full reply, with an error in it.
    if (message.size() != sizeof request) {
        reply.error = ERROR_INVALID_DATA;
    } else {
        // Copied rather than cast, since the message's bytes need not be aligned for the
        // structure.
        std::memcpy(&request, message.data(), sizeof request);
        // The name comes from the client and may lack its terminator; without this the lookup
        // could read past the field.
        request.device[boxsim::MaxNameLength] = '\0';
        const auto found = devices_.find(request.device);
        if (found == devices_.end()) reply.error = ERROR_DEVICE_NOT_CONNECTED;
        else reply = found->second->Serve(request);
    }
    // The length is given explicitly, because the reply's raw bytes contain zeros.
    return std::string(reinterpret_cast<const char*>(&reply), sizeof reply);
}

// An unknown name is no error here, unlike in Device: the caller gets a DeviceStatus as it is
// first made.
Emulator::DeviceStatus Emulator::Status(const std::string& name) {
    DeviceStatus status;
    loop_.Run([&] {
        const auto it = devices_.find(name);
        if (it == devices_.end()) return;
        const DeviceObject::Counts counts = it->second->Count();
        status.opens = counts.opens;
        status.openHandles = counts.openHandles;
        status.readingHandles = counts.readingHandles;
        status.unreadReports = counts.unreadReports;
    });
    return status;
}

std::string Emulator::Execute(const std::string& commandLine) {
    std::string reply;
    loop_.Run([&] {
        // Caught inside the lambda, so a failed command becomes a reply and does not throw through
        // the loop. "ring box1" is answered with "error: too few arguments for ring (see help)".
        try {
            auto words = Split(commandLine);
            // Run reads words[0] without checking, so an empty list must stop here.
            if (words.empty()) throw Error("empty command");
            if (words[0] == "say" && words.size() >= 2) {
                // The text keeps its blanks.
                words.resize(2);
                // The text becomes words[2] as one word. "say box1" alone gets an empty third
                // word, which passes the count check in Run, so the box says an empty line.
                words.push_back(RestAfter(commandLine, 2));
            }
            reply = Run(words);
        } catch (const std::exception& e) {
            reply = std::string("error: ") + e.what();
        }
    });
    return reply;
}

void Emulator::Observe(Observer observer) {
    loop_.Run([&] { observer_ = std::move(observer); });
}

void Emulator::WaitForQuit() { WaitForSingleObject(quitEvent_, INFINITE); }

// The reference is good only until the device is unplugged, since devices_ owns it.
EmulatedDevice& Emulator::Device(const std::string& name) {
    const auto found = devices_.find(name);
    if (found == devices_.end()) throw Error("no device named " + name);
    return *found->second;
}

std::string Emulator::Run(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    // The count includes the verb and the device's name: need(3) asks for one argument after them.
    const auto need = [&](std::size_t count) {
        if (words.size() < count) throw Error("too few arguments for " + verb + " (see help)");
    };
    if (verb == "help") return std::string("ok\n") + CommandHelp();
    if (verb == "quit") {
        // Only wakes WaitForQuit. The devices stay plugged until the emulator is destroyed.
        SetEvent(quitEvent_);
        return "ok";
    }
    if (verb == "list") {
        std::string text = "ok";
        for (const auto& [name, device] : devices_) AppendLine(text, name + " " + device->Path());
        return text;
    }
    if (verb == "plug") return Plug(words);
    // The verbs that act on a plugged device. A new one needs an entry here as well as its branch
    // below, or it is refused as unknown. Checking the verb first means a mistyped one is reported
    // as such, whatever name follows.
    static const char* const deviceVerbs[] = {"unplug", "ring",   "say",  "report", "fault",   "log",   "features",
                                              "clear",  "status", "drop", "hold",   "release", "resume"};
    if (std::find(std::begin(deviceVerbs), std::end(deviceVerbs), verb) == std::end(deviceVerbs)) {
        throw Error("unknown command: " + verb + " (see help)");
    }
    need(2);
    EmulatedDevice& device = Device(words[1]);
    if (verb == "unplug") {
        // Destroys what `device` refers to, so it must not be used after this. The notice follows
        // once the node is gone.
        devices_.erase(words[1]);
        BroadcastDeviceNodesChanged();
        return "ok";
    }
    if (verb == "drop") {
        if (words.size() > 3 || (words.size() == 3 && words[2] != "notice")) throw Error("usage: drop NAME [notice]");
        device.Drop();
        if (words.size() == 3) BroadcastDeviceNodesChanged();
        return "ok";
    }
    if (verb == "resume") {
        if (words.size() != 2) throw Error("usage: resume NAME");
        device.Resume();
        return "ok";
    }
    if (verb == "hold" || verb == "release") {
        if (words.size() != 2) throw Error("usage: " + verb + " NAME");
        if (verb == "hold") device.Hold();
        else device.Release();
        return "ok";
    }
    if (verb == "ring") {
        need(3);
        device.Say(FrameLine("ATCID" + words[2], device.Config().inputLength, device.Faults()));
        return "ok";
    }
    if (verb == "say") {
        need(3);
        device.Say(FrameLine(words[2], device.Config().inputLength, device.Faults()));
        return "ok";
    }
    if (verb == "report") {
        need(3);
        // Always of the device's full length: a read's buffer is checked against that length alone
        // before a report is copied into it. With 9-byte reports, "01 FF" is sent as those two
        // bytes and seven zeros.
        Report report(device.Config().inputLength, 0);
        if (words.size() - 2 > report.size())
            throw Error("a report holds at most " + std::to_string(report.size()) + " bytes");
        // The whole line is parsed before anything is said, so one bad byte means that no report
        // goes out.
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::uint16_t value = ParseHex16(words[i]);
            // ParseHex16 lets four digits through; "1FF" is 511 and is refused here.
            if (value > 0xFF) throw Error("not a byte: " + words[i]);
            report[i - 2] = static_cast<std::uint8_t>(value);
        }
        device.Say({report});
        return "ok";
    }
    if (verb == "fault") return Fault(device, words);
    if (verb == "log") {
        std::string text = "ok";
        for (const std::string& command : device.Box().Commands()) AppendLine(text, Escaped(command));
        return text;
    }
    if (verb == "features") {
        std::string text = "ok";
        for (const Report& report : device.Box().FeatureReports()) AppendLine(text, Hex(report));
        return text;
    }
    if (verb == "clear") {
        device.Box().ClearLog();
        return "ok";
    }
    if (verb == "status") {
        const DeviceObject::Counts counts = device.Count();
        return "ok " + device.Path() + "\nheld " + (device.Held() ? "yes" : "no") + "\nopens " +
               std::to_string(counts.opens) + "\nopen-handles " + std::to_string(counts.openHandles) +
               "\nreading-handles " + std::to_string(counts.readingHandles) + "\nunread-reports " +
               std::to_string(counts.unreadReports);
    }
    // Reached only by a verb that is listed in deviceVerbs but has no branch above.
    throw Error("unknown command: " + verb);
}

// Name and options are checked in full before the device is made, so a refused command leaves
// nothing plugged.
std::string Emulator::Plug(const std::vector<std::string>& words) {
    if (words.size() < 2) throw Error("plug needs a device name");
    DeviceConfig config;
    config.name = words[1];
    if (!ValidName(config.name)) throw Error("invalid device name: " + config.name);
    if (devices_.count(config.name)) throw Error("already plugged: " + config.name);
    std::size_t next = 2;
    // Two bare words after the name are taken as vendor and product only if the first is not an
    // option or a box type. "plug box1 0C70 0000 held" reads both and goes on at word 4; "plug
    // box1 II held" starts with the options at word 2. A new option without "=" must be excluded
    // here too.
    if (words.size() >= 4 && words[2].find('=') == std::string::npos && !ParseBoxType(words[2]) &&
        words[2] != "locked" && words[2] != "held") {
        config.vendorId = ParseHex16(words[2]);
        config.productId = ParseHex16(words[3]);
        next = 4;
    }
    for (; next < words.size(); ++next) {
        const std::string& option = words[next];
        if (auto type = ParseBoxType(option)) config.type = *type;
        else if (option == "locked") config.locked = true;
        else if (option == "held") config.held = true;
        else if (option.rfind("length=", 0) == 0) {
            // The 7 skips "length=". Text without a number gives 0, which the lower bound refuses;
            // "buffer=" below works the same way.
            const int length = std::atoi(option.c_str() + 7);
            if (length < 2 || length > static_cast<int>(boxsim::MaxReportLength)) {
                throw Error("length must lie between 2 and " + std::to_string(boxsim::MaxReportLength));
            }
            config.inputLength = static_cast<std::size_t>(length);
        } else if (option.rfind("buffer=", 0) == 0) {
            const long reports = std::atol(option.c_str() + 7);
            if (reports < 1 || reports > 1000000) throw Error("buffer must lie between 1 and 1000000 reports");
            config.bufferedReports = static_cast<std::size_t>(reports);
        } else if (option.rfind("version=", 0) == 0) config.versionNumber = ParseHex16(option.substr(8));
        else throw Error("unknown plug option: " + option);
    }
    // If the constructor throws, devices_ has not been touched and the name is free for another
    // try.
    auto device = std::make_unique<EmulatedDevice>(loop_, server_, config, observer_);
    // Copied now, because the pointer is empty once it has been moved into the map.
    const std::string path = device->Path();
    devices_.emplace(config.name, std::move(device));
    // Sent after the device is in the map, so that a program reacting to it finds the device by
    // name through the service pipe.
    BroadcastDeviceNodesChanged();
    return "ok " + path;
}

// The special forms are tried before the general KIND on|off. "fault box1 noanswer on" has four
// words and would fit the general form too, where its kind is unknown.
std::string Emulator::Fault(EmulatedDevice& device, const std::vector<std::string>& words) {
    if (words.size() == 3 && words[2] == "read") {
        device.BreakHandles();
        return "ok";
    }
    if (words.size() == 5 && words[2] == "unconfirmed") {
        const int count = std::atoi(words[3].c_str());
        const unsigned long error = std::strtoul(words[4].c_str(), nullptr, 10);
        // Words that are not numbers convert to 0 and are refused here. An error of 0 must not
        // pass either, since the client would take the reply for a success.
        if (count < 1 || error == 0)
            throw Error("usage: fault NAME unconfirmed N ERROR (N from 1, ERROR a system error)");
        // Replaces a countdown still running from an earlier command.
        device.Faults().unconfirmedIn = count;
        device.Faults().unconfirmedError = static_cast<std::uint32_t>(error);
        return "ok";
    }
    if (words.size() >= 4 && words.size() <= 5 && words[2] == "noanswer") {
        // The switch is the last word, whether or not a COMMAND precedes it. In "fault box1
        // noanswer ATD on", words[3] is ATD; with four words it is the switch itself and must not
        // be taken for a command.
        const std::string& switched = words.back();
        if (switched != "on" && switched != "off") throw Error("usage: fault NAME noanswer [COMMAND] on|off");
        device.Box().SetUnanswered(words.size() == 5 ? words[3] : std::string(), switched == "on");
        return "ok";
    }
    if (words.size() != 4 || (words[3] != "on" && words[3] != "off"))
        throw Error("usage: fault NAME KIND on|off, or fault NAME read");
    const bool on = words[3] == "on";
    // The device's own record, read whenever a request is served or a line framed, so a change
    // holds from the next one on.
    BoxFaults& faults = device.Faults();
    const std::string& kind = words[2];
    if (kind == "feature") faults.refuseFeatures = on;
    else if (kind == "identify") faults.unidentifiable = on;
    else if (kind == "garble") faults.garble = on;
    else if (kind == "crlf") faults.crlfTogether = on;
    else if (kind == "noend") faults.noLineEnd = on;
    else throw Error("unknown fault: " + kind);
    return "ok";
}

// Sent as it stands after "ok" by the help command. It is written by hand, so a change to the
// verbs in Run, the options in Plug or the kinds in Fault has to be made here too.
const char* CommandHelp() {
    return R"(Commands (one per line; each answers "ok ..." or "error: ..."):
  plug NAME [VID PID] [II|III|I|silent] [length=N] [version=HHHH] [buffer=N] [locked] [held]
        plug in an emulated HID device (default: a type II/III box, vendor 0C70,
        product 0000, 9-byte input reports); answers its interface path.
        I answers every command with ATWRON; silent never answers;
        buffer=N keeps up to N unread reports per handle (default 4096,
        the oldest are lost first); locked refuses read/write opens (only opens
        without access work); held: another program holds it from the start,
        as after hold NAME.
  unplug NAME                 pull the device out: reads on its handles fail with
                              "device not connected" (1167), as on Windows
  ring NAME NUMBER            the box reports a call: ATCID<NUMBER> CR LF
  say NAME TEXT               the box says TEXT, one character per report, then CR LF
                              (text typed or given in UTF-8 goes to the box as GBK)
  report NAME BYTE...         one raw input report, bytes in hex, zero-padded
  fault NAME feature on|off   refuse feature reports (HidD_SetFeature fails)
  fault NAME identify on|off  HidD_GetAttributes / HidD_GetPreparsedData fail
  fault NAME garble on|off    answers arrive with the case of their letters flipped
  fault NAME crlf on|off      CR and LF of each line come in one report
  fault NAME noend on|off     lines come without their CR LF
  fault NAME noanswer [COMMAND] on|off
                              from now on the box takes every command (or those that
                              begin with COMMAND, such as ATD) and answers none of
                              them, as a box that lost them or its answers; off
                              answers them again
  fault NAME read             break every open handle: its reads and HID calls fail
                              from then on with "device not connected" (1167); new
                              handles work
  fault NAME unconfirmed N ERROR
                              the Nth feature report from now reaches the box, but
                              HidD_SetFeature fails with the system error ERROR
                              (decimal: 121 timed out, 31 refused after it went through)
  drop NAME [notice]          the device drops off the bus for a moment: gone and back
                              under the same path, its open handles broken as by fault
                              read; notice tells programs of the change as a plug does
  hold NAME                   another program holds the device, sharing it with nobody:
                              opens of its path that ask for read or write access fail
                              with a sharing violation (32); opens without access work,
                              and HID calls and feature reports on them too; handles
                              opened before keep working. No program is told of it.
                              Unplugging or dropping the device ends the hold
  release NAME                the other program lets go: new opens with access work
                              again; no program is told of it either
  resume NAME                 the system woke up from sleep and the device, still
                              plugged, lost every handle opened before: reads waiting
                              on one wait on with nothing more to come (until the
                              handle is closed or the read cancelled), and any later
                              read, write or HID call on one fails with "device not
                              connected" (1167); new handles work. No program is told
                              of it: the test tells the monitor of the resume
  log NAME                    the command lines the box received, oldest first
  features NAME               every feature report received, in hex
  clear NAME                  forget the received commands and reports
  status NAME                 interface path, whether it is held, opens since the plug
                              (those that reached the device), handles open now
                              (not broken), those of them with a read waiting, and
                              reports said that the program has not read yet
  list                        plugged devices and their paths
  help                        this text
  quit                        unplug everything and end
)";
}
