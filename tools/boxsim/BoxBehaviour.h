#pragma once
// What an emulated device does with the feature reports it is sent and how it frames
// what it says into input reports. Free of Windows, so it can be checked natively.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a box answers a complete command line.
enum class BoxType {
    Modern,   // type II/III: ATD -> ATDOK, ATH -> ATHOK, ATS -> ATSOK, ATE -> ATEOK
    Classic,  // type I: rejects every command with ATWRON
    Silent,   // never answers
};

// Parses "II", "III", "I" or "silent"; empty when the word names no type.
std::optional<BoxType> ParseBoxType(const std::string& word);

struct BoxFaults {
    bool refuseFeatures = false;  // HidD_SetFeature fails
    bool unidentifiable = false;  // HidD_GetAttributes and HidD_GetPreparsedData fail
    bool garble = false;          // answers arrive with their letters' case flipped
    bool crlfTogether = false;    // CR and LF of a line come in one report
    bool noLineEnd = false;       // a line comes without its CR LF
    // The feature report this many reports from now reaches the box, but its sender is told
    // that it failed with the system error unconfirmedError: the box took it all the same, as
    // when its answer timed out. 0: every report is answered as it went.
    int unconfirmedIn = 0;
    std::uint32_t unconfirmedError = 0;
};

using Report = std::vector<std::uint8_t>;

// Collects the command characters of feature reports [6, character] into lines and
// decides the box's answer.
class BoxBehaviour {
public:
    static constexpr std::uint8_t CommandReportId = 6;
    static constexpr std::uint8_t TextReportId = 4;

    explicit BoxBehaviour(BoxType type) : type_(type) {}

    // One feature report the box took. Returns the answer line once a command line
    // (ended by CR LF) is complete and the box answers it.
    std::optional<std::string> TakeFeatureReport(const std::uint8_t* report, std::size_t length);

    // From now on the box takes the commands that begin with prefix but answers none of them
    // (on), or answers them again (off). The empty prefix: every command, as a silent box.
    void SetUnanswered(const std::string& prefix, bool on);

    // Every complete command line received, without its CR LF, oldest first.
    const std::vector<std::string>& Commands() const { return commands_; }
    // Every feature report received, oldest first.
    const std::vector<Report>& FeatureReports() const { return features_; }
    void ClearLog();

private:
    std::string Answer(const std::string& command) const;

    bool Answers(const std::string& command) const;

    BoxType type_;
    std::vector<std::string> unanswered_;  // prefixes of the commands it takes without an answer
    std::string pending_;
    std::vector<std::string> commands_;
    std::vector<Report> features_;
};

// Frames a line the box says as input reports of `reportLength` bytes: report ID 4 and
// one character with zero padding each, then CR and LF (together, or none, when a fault says so).
std::vector<Report> FrameLine(const std::string& line, std::size_t reportLength, const BoxFaults& faults);

// Upper-case letters become lower-case and the other way round.
std::string Garbled(std::string line);

// Control bytes and bytes above 0x7E written as \r, \n or \xNN, for logs on a console.
std::string Escaped(const std::string& bytes);
