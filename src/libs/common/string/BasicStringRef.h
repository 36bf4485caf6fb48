#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace common::string
{

// A non-owning reference to UTF-8 bytes: a pointer and a byte length. The bytes need not end in a NUL.
// Paths, settings and file services take and return these so that no copy is made.
class BasicStringRef
{
public:
    using size_type = std::size_t;
    using const_iterator = const char*;
    static constexpr size_type npos = static_cast<size_type>(-1);

    constexpr BasicStringRef() noexcept = default;
    constexpr BasicStringRef(const char* data, size_type length) noexcept : data_(data), length_(length) {}
    // A NUL-terminated text; null gives (null, 0).
    BasicStringRef(const char* text) noexcept : data_(text), length_(text ? std::strlen(text) : 0) {}
    BasicStringRef(const std::string& text) noexcept : data_(text.data()), length_(text.size()) {}
    constexpr BasicStringRef(std::string_view text) noexcept : data_(text.data()), length_(text.size()) {}

    constexpr const char* data() const noexcept { return data_; }
    constexpr size_type size() const noexcept { return length_; }
    constexpr size_type length() const noexcept { return length_; }
    constexpr bool empty() const noexcept { return length_ == 0; }
    constexpr const char* begin() const noexcept { return data_; }
    constexpr const char* end() const noexcept { return data_ + length_; }
    constexpr char operator[](size_type i) const noexcept { return data_[i]; }
    constexpr char front() const noexcept { return data_[0]; }
    constexpr char back() const noexcept { return data_[length_ - 1]; }

    // The bytes [pos, pos + count), clipped to the end. Throws std::out_of_range("string_ref::substr")
    // when pos lies beyond the length.
    BasicStringRef substr(size_type pos, size_type count = npos) const;

    // Index of the first / last byte c, or npos.
    size_type find(char c, size_type pos = 0) const noexcept;
    size_type rfind(char c, size_type pos = npos) const noexcept;

    constexpr std::string_view view() const noexcept { return data_ ? std::string_view(data_, length_) : std::string_view(); }
    constexpr operator std::string_view() const noexcept { return view(); }
    std::string to_string() const { return std::string(view()); }

    friend bool operator==(BasicStringRef a, BasicStringRef b) noexcept { return a.view() == b.view(); }
    friend bool operator<(BasicStringRef a, BasicStringRef b) noexcept { return a.view() < b.view(); }

private:
    const char* data_ = nullptr;
    size_type length_ = 0;
};

} // namespace common::string
