// CharString: a small string class that owns its text (NUL-terminated, in a
// buffer of length + 1 bytes). Every operation that changes the text makes a
// new buffer and frees the old one. Nothing in the program uses it; it lies
// among the stream classes.
#pragma once

#include <cstdint>
#include <iosfwd>

class CharString {
public:
    CharString();
    explicit CharString(char c);
    CharString(const char* text);
    CharString(const char* buffer, std::int32_t length);
    explicit CharString(std::int32_t value);   // decimal text
    CharString(const CharString& other);
    ~CharString();

    // Copies the other's text; nothing happens when it is this object.
    CharString& operator=(const CharString& other);

    const char* Text() const { return text_; }
    std::int32_t Length() const { return length_; }
    // An empty text in a buffer of n + 1 bytes, and the length n: a buffer to
    // write into (through Buffer).
    void SetLength(std::int32_t n);
    char* Buffer() { return text_; }
    // Up to `max` characters of `text`, fewer at a NUL.
    void AssignFrom(const char* text, std::int32_t max);

    CharString operator+(const CharString& other) const;
    CharString& Append(const CharString& other);

    // Byte-wise as unsigned characters; a shorter prefix is less.
    bool operator==(const CharString& other) const { return Compare(other) == 0; }
    bool operator!=(const CharString& other) const { return Compare(other) != 0; }
    bool operator<(const CharString& other) const { return Compare(other) < 0; }
    bool operator<=(const CharString& other) const { return Compare(other) <= 0; }
    bool operator>(const CharString& other) const { return Compare(other) > 0; }
    bool operator>=(const CharString& other) const { return Compare(other) >= 0; }
    // Letters compared as lower case (the C locale's): < 0, 0 or > 0.
    int CompareNoCase(const CharString& other) const;

    // TrimLeft, then TrimRight.
    void Trim();
    void TrimLeft();
    // Trailing white space goes, but the first character is never looked at:
    // a text of white space only keeps its first character.
    void TrimRight();

    CharString Left(std::int32_t n) const;
    CharString Right(std::int32_t n) const;
    // "" when start is at or past the end, else up to `count` characters.
    CharString Middle(std::int32_t start, std::int32_t count) const;
    CharString Middle(std::int32_t start) const;
    // The first index at or after `start` where `text` occurs; -1 when none.
    std::int32_t Find(const CharString& text, std::int32_t start = 0) const;
    // The last index where `text` occurs; -1 when none.
    std::int32_t FindLast(const CharString& text) const;

    // Positions and counts are clamped to the text.
    void Insert(const CharString& text, std::int32_t position);
    void Delete(std::int32_t position, std::int32_t count);
    void UpperCase(std::int32_t start, std::int32_t count);
    void LowerCase(std::int32_t start, std::int32_t count);

private:
    int Compare(const CharString& other) const;
    // The text becomes a + b + c (each a run of bytes).
    void Replace(const char* a, std::int32_t na, const char* b = nullptr, std::int32_t nb = 0,
                 const char* c = nullptr, std::int32_t nc = 0);
    // start and count clamped to the text: the end of the range.
    std::int32_t Clamp(std::int32_t& start, std::int32_t count) const;

    char* text_ = nullptr;
    std::int32_t length_ = 0;
};

// Writes the text.
std::ostream& operator<<(std::ostream& out, const CharString& s);
// Reads one line (up to a newline, at most 1024 characters).
std::istream& operator>>(std::istream& in, CharString& s);
