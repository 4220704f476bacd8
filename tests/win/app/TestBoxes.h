#pragma once
// boxsim in the test's own process, with what the tests ask of it again and again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Emulator.h"

class TTestBoxes : public Emulator {
public:
    using Emulator::Emulator;

    // Runs a command that must succeed and returns its reply.
    std::string Ok(const std::string& command) {
        const std::string reply = Execute(command);
        EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
        return reply;
    }
    // The command lines the box received, oldest first (control bytes escaped, as "log" tells them).
    std::vector<std::string> Log(const std::string& box) {
        const std::string reply = Ok("log " + box);
        std::vector<std::string> lines;
        for (std::size_t at = reply.find('\n'); at != std::string::npos;) {
            const std::size_t end = reply.find('\n', at + 1);
            lines.push_back(reply.substr(at + 1, end == std::string::npos ? end : end - at - 1));
            at = end;
        }
        return lines;
    }
};
