#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <string>

namespace common::string
{

// Hands a UTF-8 string reference to a call that wants a NUL-terminated text, either UTF-8 (c_str) or
// UTF-16 (w_str). Short-lived: it does not own the referenced bytes, which must outlive it, and the
// pointers it returns live as long as the holder. One holder belongs to one thread.
class WideHolder
{
public:
    // The referenced bytes are not known to be followed by a NUL.
    explicit WideHolder(BasicStringRef text);
    // terminated says that the byte after the referenced text is a NUL.
    WideHolder(BasicStringRef text, bool terminated);
    // A std::string's bytes are always followed by a NUL.
    explicit WideHolder(const std::string& text);

    WideHolder(const WideHolder&) = delete;
    WideHolder& operator=(const WideHolder&) = delete;

    // The text, NUL-terminated: the referenced bytes themselves when they are, else a copy.
    const char* c_str();

    // The text converted to UTF-16 and NUL-terminated; malformed UTF-8 becomes U+FFFD.
    const char16_t* w_str();

private:
    BasicStringRef m_text;
    bool m_terminated;
    bool m_haveCopy = false;
    bool m_haveWide = false;
    std::string m_copy;
    std::u16string m_wide;
};

} // namespace common::string
