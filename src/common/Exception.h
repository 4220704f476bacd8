#pragma once
// The program's general exception. Its message is code page 936 text, shown to the user
// as it stands in the standard error box.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
