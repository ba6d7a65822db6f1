#include "host/kernel/code_page.h"

namespace host {
namespace {

// Unicode values of the bytes 0x80..0x9F of Windows-1252; the five unassigned
// bytes keep their own value.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The bytes that open a reversible form.
constexpr unsigned char kCharacterForm = 0x81;
constexpr unsigned char kByteForm = 0x8D;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The code page's byte for a character; -1 when it has none.
int AnsiFromCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; ++i) {
        if (kHighTable[i] == cp) return 0x80 + i;
    }
    return -1;
}

// The length of the well-formed UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF) and its character; 0 when there is none.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const unsigned char c = text[i];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    cp = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char t = text[i + k];
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (unsigned char c : ansi) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0xA0) {
            AppendUtf8(out, kHighTable[c - 0x80]);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(utf8, i, cp);
        const int byte = n == 0 ? -1 : AnsiFromCodePoint(cp);
        out += byte < 0 ? '?' : char(byte);
        i += n == 0 ? 1 : n;
    }
    return out;
}

std::string AnsiFromMachine(std::string_view machine) {
    std::string out;
    out.reserve(machine.size());
    for (std::size_t i = 0; i < machine.size();) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(machine, i, cp);
        if (n == 0) {
            out += char(kByteForm);
            out += machine[i++];
            continue;
        }
        // The two form bytes themselves always take the character form, so a
        // lone 0x81 or 0x8D never stands for a machine character.
        const int byte = AnsiFromCodePoint(cp);
        if (byte < 0 || byte == kCharacterForm || byte == kByteForm) {
            out += char(kCharacterForm);
            out.append(machine.substr(i, n));
        } else {
            out += char(byte);
        }
        i += n;
    }
    return out;
}

std::size_t ReversibleFormLength(std::string_view ansi, std::size_t at) {
    if (at + 1 >= ansi.size()) return 0;
    const unsigned char c = ansi[at];
    if (c == kByteForm) return static_cast<unsigned char>(ansi[at + 1]) >= 0x80 ? 2 : 0;
    if (c != kCharacterForm) return 0;
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(ansi, at + 1, cp);
    return n >= 2 ? n + 1 : 0;
}

char32_t AnsiCharacterAt(std::string_view ansi, std::size_t at, std::size_t& length) {
    length = ReversibleFormLength(ansi, at);
    const unsigned char c = ansi[at];
    if (length == 0) {
        length = 1;
        return c >= 0x80 && c < 0xA0 ? kHighTable[c - 0x80] : char32_t(c);
    }
    char32_t cp = 0xFFFD;
    if (c == kCharacterForm) DecodeUtf8(ansi, at + 1, cp);
    return cp;
}

std::string MachineFromAnsi(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (std::size_t i = 0; i < ansi.size();) {
        const std::size_t form = ReversibleFormLength(ansi, i);
        if (form > 0) {
            out.append(ansi.substr(i + 1, form - 1));
            i += form;
        } else {
            out += AnsiToUtf8(ansi.substr(i, 1));
            ++i;
        }
    }
    return out;
}

}  // namespace host
