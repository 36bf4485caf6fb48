#pragma once

#include "tools/rovenna_wizard/device/Storages.h"

#include <string>
#include <vector>

// Parsing of the device agent's reply, "[" header "]" newline body. The text comes from the device
// and is not trusted: any text parses to something, never out of bounds.

struct AgentReply
{
    std::string header;
    std::string body;
};

// The reply file's bytes, UTF-16LE without byte order mark, as UTF-8 text; an odd last byte is
// dropped and unpaired surrogates are replaced.
std::string DecodeAgentReply(const std::string& bytes);

// The header is the text between the first '[' and the next ']' (a second '[' inside belongs to the
// header); the body is every character outside the brackets after the first newline, newlines left
// out. A carriage return before that newline is dropped with the rest of the first line.
AgentReply ParseAgentReply(const std::string& text);

// The body of "GetMountPoints": records of a quoted path, ':', the free bytes, '/', the total bytes
// and ';'. Inside quotes every character belongs to the path. Numbers are decimal, read up to their
// first non-digit (empty gives 0, values beyond 64 bits saturate). A record without its final ';' is
// left out.
std::vector<MountPoint> ParseMountPoints(const std::string& body);
