#pragma once

#include <unicode/uscript.h>

#include <cstdint>
#include <vector>

namespace graphics
{

// Splits a range of UTF-16 text into runs of one script. Characters of the Common and Inherited
// scripts (spaces, punctuation, digits, combining marks) join the run around them; a closing
// bracket takes the script of its opening bracket, so "(" and ")" around a word stay in one run.
//
//   ScriptRun runs(text, start, length);
//   while (runs.next()) shape(runs.getScriptStart(), runs.getScriptEnd(), runs.getScriptCode());
class ScriptRun
{
public:
    ScriptRun(const char16_t* chars, int32_t start, int32_t length);

    // Steps to the next run; false after the last.
    bool next();
    // Restarts at the first run.
    void reset();

    // The current run: [start, end) in indices of the whole text, and its script.
    int32_t getScriptStart() const { return m_scriptStart; }
    int32_t getScriptEnd() const { return m_scriptEnd; }
    UScriptCode getScriptCode() const { return m_scriptCode; }

private:
    struct OpenBracket
    {
        UChar32 closing;
        UScriptCode script;
    };

    const char16_t* m_chars;
    int32_t m_textStart;
    int32_t m_textLimit;
    int32_t m_scriptStart;
    int32_t m_scriptEnd;
    UScriptCode m_scriptCode;
    // Open brackets not yet closed, innermost last.
    std::vector<OpenBracket> m_brackets;
};

} // namespace graphics
