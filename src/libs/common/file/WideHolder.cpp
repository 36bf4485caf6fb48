/*
 * Each accessor builds its text on the first call and caches it in a member, so later calls return
 * the same pointer.
 */
#include "libs/common/file/WideHolder.h"

#include "libs/common/string/UnicodeCodec.h"

namespace common::string
{

WideHolder::WideHolder(BasicStringRef text) : WideHolder(text, false)
{
}

WideHolder::WideHolder(BasicStringRef text, bool terminated) : m_text(text), m_terminated(terminated)
{
}

WideHolder::WideHolder(const std::string& text) : WideHolder(BasicStringRef(text), true)
{
}

const char* WideHolder::c_str()
{
    // A null data pointer falls through to the copy, so even an empty reference yields a valid
    // empty string.
    if (m_terminated && m_text.data() != nullptr)
    {
        return m_text.data();
    }
    if (!m_haveCopy)
    {
        m_copy.assign(m_text.view());
        m_haveCopy = true;
    }
    return m_copy.c_str();
}

const char16_t* WideHolder::w_str()
{
    if (!m_haveWide)
    {
        m_wide.reserve(CountWideUnits(m_text) + 1);
        Utf8ToWide(m_text, m_wide);
        m_haveWide = true;
    }
    return m_wide.c_str();
}

} // namespace common::string
