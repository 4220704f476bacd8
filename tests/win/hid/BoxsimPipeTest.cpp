// boxsim's pipe ends on its I/O loop: when a waiting end hands its client over.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IoLoop.h"

namespace {

struct HandOverCase {
    const char* name;
    bool closedFirst;  // the end is closed, as an unplug closes it, before the hand-over runs
    bool handedOver;
};

// A client that opens the pipe before the end waits for it is handed over by a task posted to
// the loop. An unplug that comes first frees the server the hand-over would call.
TEST(BoxsimPipe, AClientThatCameBeforeTheWaitIsHandedOverOnlyWhileTheEndIsOpen) {
    IoLoop loop;
    for (const HandOverCase c : {HandOverCase{"open", false, true}, HandOverCase{"closed", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string name = "boxsim-pipe-test-" + std::to_string(GetCurrentProcessId()) + "-" + c.name;
        bool handedOver = false;
        HANDLE client = INVALID_HANDLE_VALUE;
        loop.Run([&] {
            const auto end = PipeConnection::Create(loop, name, false, 0);
            ASSERT_TRUE(end);
            client = CreateFileA(("\\\\.\\pipe\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
            end->AwaitClient([&](const std::shared_ptr<PipeConnection>&) { handedOver = true; });
            if (c.closedFirst) end->Close();
        });
        loop.Run([] {});  // runs after what the first task posted
        EXPECT_EQ(handedOver, c.handedOver);
        if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
    }
}

}  // namespace
