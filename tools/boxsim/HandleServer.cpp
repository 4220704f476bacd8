/*
 * Two ways to serve the handles opened on an emulated device, both behind the HandleServer
 * interface and chosen by the factory functions at the end. One forwards each call to a
 * DeviceObject and ties its plugged state to the server's lifetime. The other keeps pipe instances
 * waiting for clients, moves each to a second list once a client connects, and starts a
 * replacement.
 */
#include "HandleServer.h"

#include <algorithm>
#include <stdexcept>

namespace {

class DeviceObjectServer : public HandleServer {
public:
    // The server holds only a reference, so the DeviceObject must outlive it.
    DeviceObjectServer(DeviceObject& device, std::size_t reportLength, std::size_t bufferedReports) : device_(device) {
        device_.Plug(reportLength, bufferedReports);
    }
    ~DeviceObjectServer() override { device_.Unplug(); }

    const std::string& Target() const override { return device_.ObjectName(); }
    void Say(const std::vector<Report>& reports) override { device_.Say(reports); }
    void BreakHandles() override { device_.BreakHandles(); }
    void StrandHandles() override { device_.StrandHandles(); }
    DeviceObject::Counts Count() const override { return device_.Count(); }

private:
    DeviceObject& device_;
};

constexpr std::size_t SpareInstances = 3;  // opens that may come at once without a busy pipe

class LockedPipeServer : public HandleServer {
public:
    LockedPipeServer(IoLoop& loop, const std::string& pipeName)
        : loop_(loop), pipeName_(pipeName), target_("\\Device\\NamedPipe\\" + pipeName) {
        // A constructor that throws never reaches the destructor, so the instances already
        // listening are closed here.
        try {
            for (std::size_t i = 0; i < SpareInstances; ++i) Listen();
        } catch (...) {
            CloseAll();
            throw;
        }
    }
    ~LockedPipeServer() override {
        // Cleared before closing, so that Connected turns a late client away and starts no new
        // listener.
        plugged_ = false;
        CloseAll();
    }

    const std::string& Target() const override { return target_; }
    void Say(const std::vector<Report>&) override {}  // nobody may read it
    // The listeners stay, so the device can be opened again at once, and opens_ keeps its count.
    void BreakHandles() override {
        for (auto& connection : connections_) connection->Close();
        connections_.clear();
    }
    void StrandHandles() override { BreakHandles(); }  // nothing reads it to wait
    DeviceObject::Counts Count() const override {
        DeviceObject::Counts counts;
        counts.opens = opens_;
        // Clients that have left stay in the list until the next one connects, so its size would
        // count too many.
        for (const auto& connection : connections_) counts.openHandles += connection->Connected() ? 1 : 0;
        return counts;
    }

private:
    void Listen() {
        auto listener = PipeConnection::Create(loop_, pipeName_, true, 0);
        if (!listener) throw std::runtime_error("cannot create the pipe " + pipeName_);
        listeners_.push_back(listener);
        listener->AwaitClient([this](std::shared_ptr<PipeConnection> connection) { Connected(connection); });
    }

    void Connected(const std::shared_ptr<PipeConnection>& connection) {
        std::erase(listeners_, connection);
        if (!plugged_) {
            connection->Close();
            return;
        }
        ++opens_;
        std::erase_if(connections_, [](const auto& c) { return !c->Connected(); });
        connections_.push_back(connection);
        // Of three waiting instances a client takes one, leaving two; this brings them back to
        // three.
        Listen();
    }

    void CloseAll() {
        for (auto& connection : connections_) connection->Close();
        for (auto& listener : listeners_) listener->Close();
    }

    IoLoop& loop_;
    std::string pipeName_;
    std::string target_;
    bool plugged_ = true;
    int opens_ = 0;
    std::vector<std::shared_ptr<PipeConnection>> listeners_;
    std::vector<std::shared_ptr<PipeConnection>> connections_;
};

}  // namespace

std::unique_ptr<HandleServer> ServeAsDeviceObject(const std::string& name, std::size_t reportLength,
                                                  std::size_t bufferedReports) {
    return std::make_unique<DeviceObjectServer>(DeviceObject::Named(name), reportLength, bufferedReports);
}

std::unique_ptr<HandleServer> ServeAsLockedPipe(IoLoop& loop, const std::string& pipeName) {
    return std::make_unique<LockedPipeServer>(loop, pipeName);
}
