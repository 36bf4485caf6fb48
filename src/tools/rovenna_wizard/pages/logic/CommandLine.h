#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PageLogic
{

// Splits a command line into its arguments. Outside quotes a blank ends an argument (empty ones are
// dropped) and a double quote starts quoting; inside quotes every character but the double quote
// belongs to the argument, and a double quote ends quoting and the argument. Quotes are never part
// of an argument.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The command line that SplitCommandLine turns back into the arguments: arguments that hold a blank
// or are empty are quoted. Double quotes inside an argument cannot be carried and are dropped.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// The decimal value at the start of a text, as the wizard reads LCIDs: leading blanks and a sign are
// taken, reading stops at the first other character, and a text without digits gives 0. Values
// beyond 32 bits are clamped.
std::int32_t ParseDecimal(std::string_view text);

// How the wizard runs, from its arguments (the program's path first).
struct StartMode
{
    enum Kind
    {
        Normal,      // up to two arguments after the path: all ignored
        InstallOnly, // "only_install" first, the language's LCID third
        Invalid      // more than two arguments with any other first one
    };
    Kind kind = Normal;
    // The LCID given on the command line (InstallOnly only).
    std::int32_t lcid = 0;
};

StartMode DecideStartMode(const std::vector<std::string>& arguments);

} // namespace PageLogic
