/*
 * Holds one translator in a function-local static; while it is empty, Translate returns each key
 * unchanged.
 */
#include "libs/ui/Translator.h"

namespace platform::ui
{

namespace
{

Translator& Current()
{
    static Translator translator;
    return translator;
}

} // namespace

void SetTranslator(Translator translator)
{
    Current() = std::move(translator);
}

std::string Translate(std::string_view key)
{
    return Current() ? Current()(key) : std::string(key);
}

} // namespace platform::ui
