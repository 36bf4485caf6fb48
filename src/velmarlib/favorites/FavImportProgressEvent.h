#pragma once

#include "libs/common/eventloop/Event.h"
#include "libs/common/string/Utf8String.h"

#include <cstdint>
#include <memory>

namespace velmarlib::favorites
{

class FavCat;

// What the import tells the favourites while it runs.
class FavImportProgressEvent : public common::eventloop::Event
{
public:
    static constexpr std::int32_t kProgress = 0;    // bytes of the current file consumed
    static constexpr std::int32_t kFileStarted = 1; // a file begins (text: its path) or ended (text empty)
    static constexpr std::int32_t kCategoryImported = 2; // a finished category, handed to the receiver

    FavImportProgressEvent() = default;
    FavImportProgressEvent(std::int32_t kind_, std::int64_t delta_, std::int64_t total_)
        : kind(kind_), total(total_), delta(delta_)
    {
    }
    ~FavImportProgressEvent() override;

    std::int32_t kind = kProgress;
    common::string::Utf8String text;
    // The finished temporary category, closed; the receiver takes it. An event that is never delivered
    // frees it.
    std::unique_ptr<FavCat> category;
    std::int64_t total = 0; // bytes of the current file
    std::int64_t delta = 0; // bytes consumed since the previous progress event of the file
};

} // namespace velmarlib::favorites
