#pragma once
// Event handlers are callables; an empty handler is skipped.
#include <functional>

using TNotifyEvent = std::function<void(void* Sender)>;

template <typename Handler, typename... Args>
void Raise(const Handler& handler, Args&&... args) {
    if (handler) handler(std::forward<Args>(args)...);
}
