#pragma once
// Event handlers are callables bound to an object; an empty handler is skipped.
#include <functional>

using TNotifyEvent = std::function<void(void* Sender)>;

template <typename Handler, typename... Args>
void Raise(const Handler& handler, Args&&... args) {
    if (handler) handler(std::forward<Args>(args)...);
}

#include <array>
#include <cstring>
#include <typeinfo>

template <typename Signature>
class TEvent;

// A handler bound to an object's method that also knows which method it calls, so that two
// handlers can be compared by their function alone, whatever object each is bound to.
template <typename R, typename... Args>
class TEvent<R(Args...)> {
public:
    TEvent() = default;

    template <typename Object, typename Method>
    TEvent(Object* object, Method method)
        : FCall([object, method](Args... args) { return (object->*method)(std::forward<Args>(args)...); }),
          FMethodType(&typeid(Method)) {
        static_assert(sizeof(Method) <= sizeof(FMethodBytes), "method pointer larger than expected");
        std::memcpy(FMethodBytes.data(), &method, sizeof(Method));
    }

    explicit operator bool() const { return static_cast<bool>(FCall); }
    R operator()(Args... args) const { return FCall(std::forward<Args>(args)...); }

    bool SameFunction(const TEvent& other) const {
        if (!*this || !other) return !*this && !other;
        return *FMethodType == *other.FMethodType && FMethodBytes == other.FMethodBytes;
    }

private:
    std::function<R(Args...)> FCall;
    const std::type_info* FMethodType = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> FMethodBytes{};
};
