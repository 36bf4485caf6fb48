#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common::debug
{

// Where a log message comes from: one record per call site, built on the site's first enabled pass.
class LogSite
{
public:
    // `function` may be the compiler's full signature; it is trimmed to "Class::Method".
    LogSite(const char* path, const char* function, int line);

    const char* Path() const { return path_; }
    // The part of the path after its last '/' or '\\'; the whole path when it has neither.
    const char* BaseName() const { return baseName_; }
    int Line() const { return line_; }
    // "Class::Method" or the plain function name; "" when none.
    const char* Function() const { return function_.c_str(); }

private:
    const char* path_;
    const char* baseName_;
    std::int32_t line_;
    std::string function_;
};

// Reduces a compiler signature such as "virtual void ns::Class::Method(int) const" to the last
// "Class::Method" (or the plain function name): return type, enclosing namespaces, template
// arguments and the argument list are removed. A free function in a named namespace keeps that
// namespace's last part, since a signature does not tell namespaces from classes.
std::string TrimFunctionName(std::string_view signature);

} // namespace common::debug
