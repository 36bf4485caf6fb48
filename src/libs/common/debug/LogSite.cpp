/*
 * Builds call-site records and trims compiler signatures to a short function name.
 * TrimFunctionName first unifies the anonymous-namespace spelling. FindNameEnd then finds where
 * the qualified name ends (or where an operator name starts), and FindNameStart walks back to its
 * beginning. Template arguments are dropped, and SplitScopes cuts the rest at "::", so only the
 * last two parts are kept. The constructor points baseName_ into the given path.
 */
#include "libs/common/debug/LogSite.h"

#include <cctype>
#include <vector>

namespace common::debug
{

namespace
{

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// True when the keyword "operator" starts at `pos` as a whole word.
bool IsOperatorKeyword(std::string_view text, std::size_t pos)
{
    constexpr std::string_view keyword = "operator";
    if (text.substr(pos, keyword.size()) != keyword)
    {
        return false;
    }
    // The whole-word test keeps identifiers that merely contain "operator" from matching.
    const bool wordStart = pos == 0 || !IsIdentifierChar(text[pos - 1]);
    const std::size_t after = pos + keyword.size();
    const bool wordEnd = after >= text.size() || !IsIdentifierChar(text[after]);
    return wordStart && wordEnd;
}

// Position of the '(' that opens the argument list after an operator's name, which may itself hold
// '(' (operator()), '<' or '>' (operator<, operator->).
std::size_t EndOfOperatorName(std::string_view text, std::size_t afterKeyword)
{
    std::size_t pos = afterKeyword;
    while (pos < text.size() && text[pos] == ' ')
    {
        ++pos;
    }
    // operator() ends after its own brackets; otherwise the name would stop at its first '('.
    if (text.substr(pos, 2) == "()")
    {
        return pos + 2;
    }
    // For "operator<(int)" this finds the argument list's '('. It returns npos when there is none.
    return text.find('(', pos);
}

// The qualified name and, where the name ends in an operator, where that operator starts.
struct NameSpan
{
    std::size_t end = std::string_view::npos;
    std::size_t operatorStart = std::string_view::npos;
};

NameSpan FindNameEnd(std::string_view text)
{
    // Template depth is tracked so that a '(' inside template arguments, as in Foo<void(int)>,
    // does not end the name.
    int angleDepth = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos)
    {
        const char c = text[pos];
        // This check comes before the bracket cases, so the '<' of operator< is never counted as a
        // template opener.
        if (angleDepth == 0 && IsOperatorKeyword(text, pos))
        {
            return {EndOfOperatorName(text, pos + 8), pos};
        }
        if (c == '<')
        {
            ++angleDepth;
        }
        else if (c == '>' && angleDepth > 0)
        {
            --angleDepth;
        }
        else if (c == '(' && angleDepth == 0)
        {
            return {pos, std::string_view::npos};
        }
    }
    // When there is no argument list, the whole text is the name.
    return {text.size(), std::string_view::npos};
}

// Walks back from `end` over a qualified name: identifiers, "::", '~', "{anonymous}" and balanced
// template arguments.
std::size_t FindNameStart(std::string_view text, std::size_t end)
{
    std::size_t pos = end;
    int angleDepth = 0;
    while (pos > 0)
    {
        // Walking back, '>' raises the template depth. At depth 0, any character outside a
        // qualified name, such as the space after a return type, stops the walk.
        const char c = text[pos - 1];
        if (c == '>')
        {
            ++angleDepth;
        }
        else if (c == '<' && angleDepth > 0)
        {
            --angleDepth;
        }
        else if (angleDepth == 0 && !IsIdentifierChar(c) && c != ':' && c != '~' && c != '{' && c != '}')
        {
            break;
        }
        --pos;
    }
    return pos;
}

// Drops everything inside balanced angle brackets: "a::B<int>::f" becomes "a::B::f".
std::string WithoutTemplateArguments(std::string_view text)
{
    std::string result;
    int depth = 0;
    for (const char c : text)
    {
        if (c == '<')
        {
            ++depth;
        }
        else if (c == '>' && depth > 0)
        {
            --depth;
        }
        else if (depth == 0)
        {
            result += c;
        }
    }
    return result;
}

std::vector<std::string_view> SplitScopes(std::string_view name)
{
    std::vector<std::string_view> parts;
    for (;;)
    {
        const auto separator = name.find("::");
        const std::string_view part = name.substr(0, separator);
        if (part == "{anonymous}")
        {
            // Only namespaces can enclose an anonymous namespace: nothing before it is a class.
            parts.clear();
        }
        else if (!part.empty())
        {
            // Empty parts, such as the one before a leading "::", are skipped.
            parts.push_back(part);
        }
        if (separator == std::string_view::npos)
        {
            return parts;
        }
        name.remove_prefix(separator + 2);
    }
}

} // namespace

std::string TrimFunctionName(std::string_view signature)
{
    // One spelling for the anonymous namespace, without brackets that look like an argument list.
    std::string text(signature);
    constexpr std::string_view otherAnonymous = "(anonymous namespace)";
    // Each search restarts from the front; the replacement contains no match, so the loop ends.
    for (auto pos = text.find(otherAnonymous); pos != std::string::npos; pos = text.find(otherAnonymous))
    {
        text.replace(pos, otherAnonymous.size(), "{anonymous}");
    }

    const NameSpan span = FindNameEnd(text);
    const std::size_t end = span.end == std::string_view::npos ? text.size() : span.end;
    // For an operator, the scope scan stops where "operator" starts, and the operator text is
    // added back as the last part.
    const std::size_t scanFrom = span.operatorStart != std::string_view::npos ? span.operatorStart : end;
    const std::size_t start = FindNameStart(text, scanFrom);

    const std::string scopes = WithoutTemplateArguments(std::string_view(text).substr(start, scanFrom - start));
    std::vector<std::string_view> parts = SplitScopes(scopes);
    // For "A::operator()(int)", this is "operator()" and the parts become A, operator(), which
    // gives "A::operator()".
    const std::string operatorName =
        span.operatorStart != std::string_view::npos ? text.substr(span.operatorStart, end - span.operatorStart)
                                                     : std::string();
    if (!operatorName.empty())
    {
        parts.push_back(operatorName);
    }
    if (parts.empty())
    {
        // A signature with nothing name-like in it, such as an empty one, yields "".
        return {};
    }
    if (parts.size() == 1)
    {
        return std::string(parts.back());
    }
    // Worked example: "virtual void ns::Class::Method(int) const" gives the parts ns, Class,
    // Method, so the result is "Class::Method".
    std::string result(parts[parts.size() - 2]);
    result += "::";
    result += parts.back();
    return result;
}

LogSite::LogSite(const char* path, const char* function, int line)
    : path_(path != nullptr ? path : ""), baseName_(path_), line_(line),
      function_(function != nullptr ? TrimFunctionName(function) : std::string())
{
    // The last separator seen wins, so "src/a/b.cpp" gives "b.cpp". path_ keeps the caller's
    // pointer rather than a copy, so that string must outlive the site.
    for (const char* p = path_; *p != '\0'; ++p)
    {
        if (*p == '/' || *p == '\\')
        {
            baseName_ = p + 1;
        }
    }
}

} // namespace common::debug
