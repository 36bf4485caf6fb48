/*
 * Turns the agent's reply file into usable data. DecodeAgentReply converts UTF-16LE bytes to
 * UTF-8. ParseAgentReply splits the text into header and body. ParseMountPoints reads storage
 * records out of the body. Each parser is a single pass over characters with a small state
 * machine, so no index runs past the input.
 */
#include "tools/rovenna_wizard/device/AgentReply.h"

#include "libs/common/string/UnicodeCodec.h"

#include <cstdint>
#include <limits>

namespace
{

// Reads leading decimal digits and stops at the first non-digit: "123abc" gives 123, "" gives 0.
std::uint64_t ToBytes(const std::string& digits)
{
    std::uint64_t value = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
        {
            break;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying. If value * 10 + digit would pass the 64-bit maximum, the
        // result saturates at the maximum instead of wrapping.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::string DecodeAgentReply(const std::string& bytes)
{
    // Integer division drops an odd trailing byte.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Low byte first: the bytes 0x41 0x00 give u'A'.
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return common::string::WideToUtf8(text);
}

AgentReply ParseAgentReply(const std::string& text)
{
    AgentReply reply;
    bool inBrackets = false;
    bool headerSeen = false;
    bool afterNewline = false;
    for (const char c : text)
    {
        if (inBrackets)
        {
            if (c == ']')
            {
                inBrackets = false;
            }
            else
            {
                reply.header += c;
            }
        }
        else if (c == '[' && !afterNewline && !headerSeen)
        {
            // Only the first '[' before any newline opens the header. A '[' after the first
            // newline goes into the body.
            inBrackets = true;
            headerSeen = true;
        }
        else if (c == '\n')
        {
            // Text outside the brackets before the first newline is dropped, such as the '\r' of
            // "[GetMountPoints]\r\n".
            afterNewline = true;
        }
        else if (afterNewline)
        {
            // Every character after the first newline, other than newlines, lands in the body.
            reply.body += c;
        }
    }
    return reply;
}

std::vector<MountPoint> ParseMountPoints(const std::string& body)
{
    enum class Field
    {
        None,
        Free,
        Total
    };
    std::vector<MountPoint> mountPoints;
    std::string path;
    std::string freeText;
    std::string totalText;
    bool inQuotes = false;
    Field field = Field::None;
    for (const char c : body)
    {
        // Each quote toggles quoting, so several quoted pieces of one record join into a single
        // path.
        if (c == '"')
        {
            inQuotes = !inQuotes;
        }
        else if (inQuotes)
        {
            path += c;
        }
        else if (field == Field::Free)
        {
            if (c == '/')
            {
                // The first '/' ends the free count; the digits after it are the total.
                field = Field::Total;
            }
            else
            {
                freeText += c;
            }
        }
        else if (field == Field::Total)
        {
            if (c == ';')
            {
                // A record is emitted only at ';' in the total field. For example, "\"\\Storage
                // Card\":1024/4096;" gives path \Storage Card, free 1024 and total 4096.
                mountPoints.emplace_back(path, ToBytes(freeText), ToBytes(totalText));
                path.clear();
                freeText.clear();
                totalText.clear();
                field = Field::None;
            }
            else
            {
                totalText += c;
            }
        }
        else if (c == ':')
        {
            // Outside quotes and fields, only ':' matters; it starts the free count, and other
            // characters are ignored.
            field = Field::Free;
        }
    }
    return mountPoints;
}
