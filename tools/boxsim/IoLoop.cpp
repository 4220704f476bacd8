/*
 * Moves work onto a single thread that drains an I/O completion port, and serves message-mode
 * named pipes from that thread. Each queued item is a heap object derived from OVERLAPPED, and the
 * completion key tells Loop which type it has taken over and must free. A pipe connection is
 * created, waits for a client and then keeps one read and at most one write in flight, each
 * completion starting the next. Connection state has no lock, so the methods that change it belong
 * on the loop's thread.
 */
#include "IoLoop.h"

#include <future>

namespace {
// Completion key of a posted task; pipe handles use key 0.
constexpr ULONG_PTR TaskKey = 1;
constexpr DWORD MaxMessage = 64 * 1024;

struct Task : OVERLAPPED {
    explicit Task(std::function<void()> t) : OVERLAPPED{}, run(std::move(t)) {}
    std::function<void()> run;
};
}  // namespace

// port_ is declared before thread_, so the port exists by the time the new thread waits on it.
IoLoop::IoLoop() : port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)), thread_([this] { Loop(); }) {}

IoLoop::~IoLoop() {
    // A null OVERLAPPED under TaskKey is the stop request; tasks queued ahead of it still run
    // first.
    PostQueuedCompletionStatus(port_.Get(), 0, TaskKey, nullptr);
    thread_.join();
}

void IoLoop::Post(std::function<void()> task) {
    PostQueuedCompletionStatus(port_.Get(), 0, TaskKey, new Task(std::move(task)));
}

void IoLoop::Run(const std::function<void()>& task) {
    // Waiting here from the loop's own thread would deadlock: the task could start only after this
    // call returned.
    if (OnLoopThread()) {
        task();
        return;
    }
    std::promise<void> finished;
    // Capturing locals by reference works because get() below blocks until the task has finished.
    // An exception from the task crosses over in the promise and is rethrown to the caller.
    Post([&] {
        try {
            task();
            finished.set_value();
        } catch (...) {
            finished.set_exception(std::current_exception());
        }
    });
    finished.get_future().get();
}

bool IoLoop::Attach(HANDLE handle) { return CreateIoCompletionPort(handle, port_.Get(), 0, 0) != nullptr; }

void IoLoop::Loop() {
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port_.Get(), &bytes, &key, &overlapped, INFINITE);
        if (!overlapped) {
            if (key == TaskKey || !ok) return;  // the stop request, or the port is gone
            continue;
        }
        if (key == TaskKey) {
            // The key alone proves the type behind the pointer, so a handle must not be attached
            // with TaskKey.
            std::unique_ptr<Task> task(static_cast<Task*>(overlapped));
            task->run();
            continue;
        }
        // A failed operation is dequeued too, with ok false and its OVERLAPPED set, so `done` also
        // runs on failure.
        std::unique_ptr<IoOperation> operation(static_cast<IoOperation*>(overlapped));
        operation->done(ok ? 0 : GetLastError(), bytes);
    }
}

std::shared_ptr<PipeConnection> PipeConnection::Create(IoLoop& loop, const std::string& name, bool outbound,
                                                       DWORD bufferSize) {
    const std::string path = "\\\\.\\pipe\\" + name;
    HANDLE pipe =
        CreateNamedPipeA(path.c_str(), (outbound ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_DUPLEX) | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, bufferSize,
                         bufferSize, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return nullptr;
    // The connection owns the pipe before Attach is tried, so a failed Attach closes it on return.
    std::shared_ptr<PipeConnection> connection(new PipeConnection(loop, pipe));
    if (!loop.Attach(pipe)) return nullptr;
    return connection;
}

void PipeConnection::AwaitClient(std::function<void(std::shared_ptr<PipeConnection>)> connected) {
    // Runs later on the loop's thread: whoever closed the connection meanwhile, there, may be
    // gone with what `connected` calls.
    auto self = shared_from_this();
    const auto handOver = [self, connected] {
        if (!self->pipe_.Valid()) return;
        self->connected_ = true;
        connected(self);
    };
    auto* operation = new IoOperation([handOver](DWORD error, DWORD) {
        if (error == 0) handOver();
    });
    if (ConnectNamedPipe(pipe_.Get(), operation)) return;  // the completion is queued
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) return;
    delete operation;
    if (error == ERROR_PIPE_CONNECTED) {
        // A client came before the wait began: no completion is queued for it.
        loop_.Post(handOver);
    }
}

void PipeConnection::ReadMessages(std::function<void(const std::string&)> message, std::function<void()> closed) {
    onMessage_ = std::move(message);
    onClosed_ = std::move(closed);
    ReadNext();
}

void PipeConnection::ReadNext() {
    if (!pipe_.Valid()) return;
    auto self = shared_from_this();
    // The completion holds the buffer and the connection, keeping both alive while the system
    // writes into the buffer.
    auto buffer = std::make_shared<std::string>(MaxMessage, '\0');
    auto* operation = new IoOperation([self, buffer](DWORD error, DWORD bytes) {
        if (error != 0) {
            self->Ended();
            return;
        }
        buffer->resize(bytes);
        if (self->onMessage_) self->onMessage_(*buffer);
        // The next read starts after the handler returns, so messages are handled in order; if the
        // handler closed the pipe, ReadNext stops there.
        self->ReadNext();
    });
    // A read that succeeds at once still queues its completion, so the operation is not freed here
    // in that case.
    if (!ReadFile(pipe_.Get(), buffer->data(), MaxMessage, nullptr, operation) && GetLastError() != ERROR_IO_PENDING) {
        delete operation;
        Ended();
    }
}

void PipeConnection::Send(std::string message, std::size_t limit) {
    if (!Connected()) return;
    // The message being written has already left the queue and is not counted. With limit 2 and B,
    // C waiting, adding D drops B and leaves C, D.
    outgoing_.push_back(std::move(message));
    while (outgoing_.size() > limit) outgoing_.pop_front();
    if (!writing_) WriteNext();
}

void PipeConnection::WriteNext() {
    if (outgoing_.empty() || !pipe_.Valid()) return;
    auto self = shared_from_this();
    auto message = std::make_shared<std::string>(std::move(outgoing_.front()));
    outgoing_.pop_front();
    auto* operation = new IoOperation([self, message](DWORD error, DWORD) {
        self->writing_ = false;
        if (error != 0) {
            self->Ended();
            return;
        }
        self->WriteNext();
    });
    writing_ = true;
    if (!WriteFile(pipe_.Get(), message->data(), static_cast<DWORD>(message->size()), nullptr, operation) &&
        GetLastError() != ERROR_IO_PENDING) {
        writing_ = false;
        delete operation;
        Ended();
    }
}

void PipeConnection::Ended() {
    // A pending read and a pending write can both fail when the client goes; the second finds the
    // pipe closed, so `closed` is not called twice.
    if (!pipe_.Valid()) return;
    Close();
    if (auto closed = std::move(onClosed_)) closed();
}

void PipeConnection::Close() {
    connected_ = false;
    outgoing_.clear();
    if (pipe_.Valid()) {
        DisconnectNamedPipe(pipe_.Get());
        pipe_.Reset();
    }
}
