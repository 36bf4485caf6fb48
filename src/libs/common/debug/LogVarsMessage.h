#pragma once

#include "libs/common/debug/LogChannel.h"
#include "libs/common/debug/LogSite.h"
#include "libs/common/debug/WriteQuoted.h"

#include <concepts>
#include <cstring>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace common::debug
{

// One variables-form message: each value is written as its source text, " = " and the value; a
// string literal is written as its text alone. Built on the caller's stack and written to the channel
// at the end of the statement.
class LogVarsMessage
{
public:
    // `argumentText` is the call's argument list as source text, e.g. `rc, "opening", f(x, y)`.
    LogVarsMessage(const char* argumentText, const LogChannel& channel, int level, const LogSite& site);
    ~LogVarsMessage();
    LogVarsMessage(const LogVarsMessage&) = delete;
    LogVarsMessage& operator=(const LogVarsMessage&) = delete;

    // Writes the separator and the source text of the next value.
    void NextName();

    template <class... T>
    void Values(const T&... values)
    {
        ((NextName(), WriteValue(values)), ...);
    }

private:
    template <class T>
    void WriteValue(const T& value)
    {
        using Element = std::remove_cv_t<std::remove_extent_t<T>>;
        if constexpr (std::is_array_v<T> && std::is_same_v<Element, char>)
        {
            // A string literal in the call is its own text; any other char array is a value.
            const std::string_view text(value, ::strnlen(value, std::extent_v<T>));
            if (literal_)
            {
                stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
            }
            else
            {
                WriteQuoted(stream_, text);
            }
        }
        else if constexpr (std::is_convertible_v<const T&, const char*>)
        {
            WriteQuoted(stream_, static_cast<const char*>(value));
        }
        else if constexpr (std::is_convertible_v<const T&, const char16_t*>)
        {
            WriteQuoted(stream_, static_cast<const char16_t*>(value));
        }
        else if constexpr (std::is_same_v<T, char>)
        {
            WriteEscapedChar(stream_, value);
        }
        else if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>)
        {
            stream_ << static_cast<int>(value);
        }
        else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        {
            WriteQuoted(stream_, std::string_view(value));
        }
        else if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
        {
            WriteQuoted(stream_, std::u16string_view(value));
        }
        else if constexpr (requires {
                               { value.data() } -> std::convertible_to<const char*>;
                               { value.size() } -> std::convertible_to<std::size_t>;
                           })
        {
            WriteQuoted(stream_, std::string_view(value.data(), value.size()));
        }
        else
        {
            stream_ << value;
        }
    }

    const char* cursor_;
    bool literal_ = false; // the current argument is a string literal in the call's source text
    std::ostringstream stream_;
    const LogChannel& channel_;
    int level_;
    const LogSite& site_;
};

} // namespace common::debug
