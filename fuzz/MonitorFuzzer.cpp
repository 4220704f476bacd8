// Drives the monitor with an arbitrary stream of box reports (one at a time, or one repeated as a
// babbling box does), CRM records, dial texts, timer ticks, refused writes, unplugs and re-plugs, and
// settings texts and paths, and checks what must always hold.
#include <cstdlib>
#include <optional>

#include "app/Monitor.h"
#include "crm/MailboxRecord.h"
#include "doubles/BoxDoubles.h"
#include "doubles/Doubles.h"
#include "settings/ProfileRules.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    bool Empty() const { return FPos >= FSize; }
    std::uint8_t Byte() { return Empty() ? 0 : FData[FPos++]; }
    std::string Bytes(std::size_t count) {
        count = std::min(count, FSize - FPos);
        std::string bytes(reinterpret_cast<const char*>(FData + FPos), count);
        FPos += count;
        return bytes;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A box whose reports come straight from the input.
    TRecordingView view;
    TTableErrors errors;
    auto ownBox = std::make_unique<TFakeBoxPort>(errors);
    TFakeBoxPort& box = *ownBox;
    TMemoryMailbox* mailbox = nullptr;
    TMonitor monitor(
        view, errors,
        [&mailbox](std::uint32_t slotSize) {
            auto made = std::make_unique<TMemoryMailbox>(slotSize);
            mailbox = made.get();
            return made;
        },
        std::move(ownBox));
    monitor.Start();
    box.Arrive();
    Require(monitor.BoxPresent());

    Input in(data, size);
    while (!in.Empty()) {
        const std::uint8_t op = in.Byte();
        try {
            switch (op % 8) {
                case 0: {  // an input report
                    const std::uint8_t id = in.Byte();
                    const std::string bytes = in.Bytes(in.Byte() % 16);
                    box.Report(id, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
                    break;
                }
                case 1:  // a CRM record
                    mailbox->WriteFromCrm(in.Bytes(in.Byte()));
                    break;
                case 2: monitor.Dial(in.Bytes(in.Byte() % 32), TDialOrigin::Menu); break;
                case 3: monitor.OnHangUpTimer(); break;
                case 4:  // the box is pulled out, or put back
                    if (box.Held()) box.Go();
                    else box.Arrive();
                    Require(monitor.BoxPresent() == box.Held());
                    break;
                case 5: box.Refused.insert(box.Attempts() + in.Byte() % 4); break;
                case 6: {  // one input report many times: a babbling box, past the line bound
                    const int times = in.Byte() * 64;
                    const std::string bytes = in.Bytes(in.Byte() % 16);
                    const std::vector<std::uint8_t> report(bytes.begin(), bytes.end());
                    for (int i = 0; i < times; ++i) box.Report(kTextReportId, report);
                    break;
                }
                case 7: {  // a settings value, and the same bytes as the program's path
                    const std::string text = in.Bytes(in.Byte() % 32);
                    // An integer read back from its own decimal text is the same integer.
                    if (const std::optional<std::int32_t> value = ParseProfileInteger(text))
                        Require(ParseProfileInteger(std::to_string(*value)) == value);
                    // The directory is a beginning of the path.
                    const std::string directory = SettingsDirectory(text, &IsGbkLeadByte);
                    Require(text.starts_with(directory));
                    break;
                }
            }
        } catch (const Exception&) {
            // Only a text too big for the slot may raise.
        }
        Require(mailbox->Slot.size() == 1024);
        for (const std::string& record : mailbox->Written) Require(record.size() < 1024);
        mailbox->Written.clear();
    }
    // Every command is one line: CR and LF reach the box only as the pair that ends it.
    std::string sent;
    for (const auto& report : box.Sent()) sent += static_cast<char>(report[1]);
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (static_cast<unsigned char>(sent[i]) < 0x20)
            Require(sent[i] == '\r' ? sent[i + 1] == '\n' : sent[i] == '\n');
    return 0;
}
