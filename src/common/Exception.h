#pragma once
// The program's general exception. Its message is code page 936 text, shown to the user
// as it stands in the standard error box.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of the standard error box: the message, with a full stop appended when its
// last byte sorts after the full stop.
inline std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}
