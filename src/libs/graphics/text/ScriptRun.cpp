/*
 * Walks UTF-16 text one code point at a time and grows the current run while each character's
 * script agrees with it; Common and Inherited agree with any script. A run starts as Common and
 * takes the first specific script it meets. Brackets pushed while the run was still Common are
 * then patched to that script, so their closers match it later. The open-bracket stack outlives a
 * call to next, so a bracket closed in a later run gives its closer the script of the run that
 * opened it.
 */
#include "libs/graphics/text/ScriptRun.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace graphics
{

namespace
{

// Deeper nesting than this forgets the outermost brackets: they then take no script from their
// opening, which only makes a run boundary less tidy.
constexpr size_t kMaxOpenBrackets = 64;

bool IsShared(UScriptCode script)
{
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
}

bool SameScript(UScriptCode runScript, UScriptCode script)
{
    return IsShared(runScript) || IsShared(script) || runScript == script;
}

} // namespace

// A negative length is clamped to zero, which gives an empty range on which next returns false at
// once.
ScriptRun::ScriptRun(const char16_t* chars, int32_t start, int32_t length)
    : m_chars(chars), m_textStart(start), m_textLimit(start + (length > 0 ? length : 0))
{
    reset();
}

void ScriptRun::reset()
{
    m_scriptStart = m_textStart;
    m_scriptEnd = m_textStart;
    m_scriptCode = USCRIPT_INVALID_CODE;
    m_brackets.clear();
}

bool ScriptRun::next()
{
    // The end of the range, or a null text, ends the iteration.
    if (m_chars == nullptr || m_scriptEnd >= m_textLimit)
        return false;
    m_scriptStart = m_scriptEnd;
    m_scriptCode = USCRIPT_COMMON;
    // Brackets from fixFrom on were opened in this run: they take its script once it has one.
    size_t fixFrom = m_brackets.size();
    while (m_scriptEnd < m_textLimit)
    {
        int32_t index = m_scriptEnd;
        UChar32 ch;
        // U16_NEXT moves index past one code unit, or past two for a surrogate pair. m_scriptEnd
        // only follows once the character is accepted, so a character that breaks the run begins
        // the next one.
        U16_NEXT(m_chars, index, m_textLimit, ch);
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(ch, &status);
        if (U_FAILURE(status))
            script = USCRIPT_UNKNOWN;

        const auto bracketType =
            static_cast<UBidiPairedBracketType>(u_getIntPropertyValue(ch, UCHAR_BIDI_PAIRED_BRACKET_TYPE));
        bool closesBracket = false;
        if (bracketType == U_BPT_OPEN)
        {
            if (m_brackets.size() == kMaxOpenBrackets)
            {
                // Dropping the outermost bracket shifts every index down by one, so fixFrom moves
                // with its bracket.
                m_brackets.erase(m_brackets.begin());
                fixFrom = fixFrom > 0 ? fixFrom - 1 : 0;
            }
            m_brackets.push_back({u_getBidiPairedBracket(ch), m_scriptCode});
        }
        else if (bracketType == U_BPT_CLOSE)
        {
            // Openers that do not match this closer are discarded. If none matches, the stack
            // empties and the closer keeps its own script.
            while (!m_brackets.empty() && m_brackets.back().closing != ch)
                m_brackets.pop_back();
            // The pops may have removed brackets opened in this run, so fixFrom must not point
            // past the stack.
            fixFrom = std::min(fixFrom, m_brackets.size());
            if (!m_brackets.empty())
            {
                script = m_brackets.back().script;
                closesBracket = true;
            }
        }

        // On a break the character is left unconsumed, and the next call starts its run with it.
        if (!SameScript(m_scriptCode, script))
            break;
        if (IsShared(m_scriptCode) && !IsShared(script))
        {
            m_scriptCode = script;
            for (size_t i = fixFrom; i < m_brackets.size(); ++i)
                m_brackets[i].script = script;
        }
        // The pop waits until the character is accepted: if the run broke at this closer, the next
        // run meets it again and still finds its opener.
        if (closesBracket)
        {
            m_brackets.pop_back();
            fixFrom = std::min(fixFrom, m_brackets.size());
        }
        m_scriptEnd = index;
    }
    return true;
}

} // namespace graphics
