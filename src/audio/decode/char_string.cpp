#include "audio/decode/char_string.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

constexpr std::int32_t kLineCharacters = 1024;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::int32_t Length(const char* text) { return text ? std::int32_t(std::strlen(text)) : 0; }

}  // namespace

CharString::CharString() { Replace(nullptr, 0); }

CharString::CharString(char c) { Replace(&c, 1); }

CharString::CharString(const char* text) { Replace(text, ::Length(text)); }

CharString::CharString(const char* buffer, std::int32_t length) { Replace(buffer, length > 0 ? length : 0); }

CharString::CharString(std::int32_t value) {
    char digits[16];
    Replace(digits, std::snprintf(digits, sizeof digits, "%d", int(value)));
}

CharString::CharString(const CharString& other) { Replace(other.text_, other.length_); }

CharString::~CharString() { delete[] text_; }

CharString& CharString::operator=(const CharString& other) {
    if (&other != this) Replace(other.text_, other.length_);
    return *this;
}

void CharString::Replace(const char* a, std::int32_t na, const char* b, std::int32_t nb, const char* c,
                         std::int32_t nc) {
    char* text = new char[std::size_t(na) + std::size_t(nb) + std::size_t(nc) + 1];
    if (na > 0) std::memcpy(text, a, std::size_t(na));
    if (nb > 0) std::memcpy(text + na, b, std::size_t(nb));
    if (nc > 0) std::memcpy(text + na + nb, c, std::size_t(nc));
    text[na + nb + nc] = '\0';
    delete[] text_;
    text_ = text;
    length_ = na + nb + nc;
}

std::int32_t CharString::Clamp(std::int32_t& start, std::int32_t count) const {
    if (start < 0) start = 0;
    if (start > length_) start = length_;
    if (count < 0) count = 0;
    return count > length_ - start ? length_ : start + count;
}

void CharString::SetLength(std::int32_t n) {
    if (n < 0) n = 0;
    char* text = new char[std::size_t(n) + 1]();
    delete[] text_;
    text_ = text;
    length_ = n;
}

void CharString::AssignFrom(const char* text, std::int32_t max) {
    std::int32_t n = 0;
    while (n < max && text[n] != '\0') ++n;
    Replace(text, n);
}

CharString CharString::operator+(const CharString& other) const {
    CharString s;
    s.Replace(text_, length_, other.text_, other.length_);
    return s;
}

CharString& CharString::Append(const CharString& other) {
    Replace(text_, length_, other.text_, other.length_);
    return *this;
}

int CharString::Compare(const CharString& other) const {
    const std::int32_t n = length_ < other.length_ ? length_ : other.length_;
    const int c = std::memcmp(text_, other.text_, std::size_t(n));
    if (c != 0) return c;
    return length_ < other.length_ ? -1 : length_ > other.length_ ? 1 : 0;
}

int CharString::CompareNoCase(const CharString& other) const {
    for (std::int32_t i = 0;; ++i) {
        const int a = std::tolower(static_cast<unsigned char>(text_[i]));
        const int b = std::tolower(static_cast<unsigned char>(other.text_[i]));
        if (a != b || a == 0) return a - b;
    }
}

void CharString::Trim() {
    TrimLeft();
    TrimRight();
}

void CharString::TrimLeft() {
    std::int32_t from = 0;
    while (from < length_ && IsSpace(text_[from])) ++from;
    Replace(text_ + from, length_ - from);
}

void CharString::TrimRight() {
    std::int32_t end = length_;
    while (end > 1 && IsSpace(text_[end - 1])) --end;
    Replace(text_, end);
}

CharString CharString::Left(std::int32_t n) const { return Middle(0, n); }

CharString CharString::Right(std::int32_t n) const {
    if (n < 0) n = 0;
    return n >= length_ ? *this : Middle(length_ - n, n);
}

CharString CharString::Middle(std::int32_t start, std::int32_t count) const {
    const std::int32_t end = Clamp(start, count);
    return CharString(text_ + start, end - start);
}

CharString CharString::Middle(std::int32_t start) const { return Middle(start, length_); }

std::int32_t CharString::Find(const CharString& text, std::int32_t start) const {
    if (start < 0) start = 0;
    for (std::int32_t i = start; i + text.length_ <= length_; ++i) {
        if (std::memcmp(text_ + i, text.text_, std::size_t(text.length_)) == 0) return i;
    }
    return -1;
}

std::int32_t CharString::FindLast(const CharString& text) const {
    for (std::int32_t i = length_ - text.length_; i >= 0; --i) {
        if (std::memcmp(text_ + i, text.text_, std::size_t(text.length_)) == 0) return i;
    }
    return -1;
}

void CharString::Insert(const CharString& text, std::int32_t position) {
    Clamp(position, 0);
    Replace(text_, position, text.text_, text.length_, text_ + position, length_ - position);
}

void CharString::Delete(std::int32_t position, std::int32_t count) {
    const std::int32_t end = Clamp(position, count);
    Replace(text_, position, text_ + end, length_ - end);
}

void CharString::UpperCase(std::int32_t start, std::int32_t count) {
    const std::int32_t end = Clamp(start, count);
    for (std::int32_t i = start; i < end; ++i) text_[i] = char(std::toupper(static_cast<unsigned char>(text_[i])));
}

void CharString::LowerCase(std::int32_t start, std::int32_t count) {
    const std::int32_t end = Clamp(start, count);
    for (std::int32_t i = start; i < end; ++i) text_[i] = char(std::tolower(static_cast<unsigned char>(text_[i])));
}

std::ostream& operator<<(std::ostream& out, const CharString& s) { return out << s.Text(); }

std::istream& operator>>(std::istream& in, CharString& s) {
    char line[kLineCharacters + 1] = {};
    in.getline(line, sizeof line);
    s = CharString(line);
    return in;
}
