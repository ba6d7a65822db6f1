#include "script/script_values.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

#include "script/keywords.h"
#include "script/launch_values.h"
#include "script/object_store.h"

namespace {

// Parentheses nested deeper than this give the operand 0.
constexpr int kMaxNesting = 256;

std::int32_t Wrap32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

std::int32_t Saturate32(std::int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Accumulates a digit run, stopping the growth once past the 32-bit range.
std::int64_t ReadDigits(std::string_view text, std::size_t& pos) {
    std::int64_t value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        if (value <= INT32_MAX) value = value * 10 + (text[pos] - '0');
    return value;
}

// The decimal number at the start of a text: leading blanks and a sign
// allowed, 0 when there is no number or no text.
std::int32_t LeadingNumber(const char* text) {
    if (text == nullptr) return 0;
    std::string_view s(text);
    std::size_t pos = 0;
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    const std::int64_t magnitude = ReadDigits(s, pos);
    return Saturate32(negative ? -magnitude : magnitude);
}

bool IsOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '%'; }

// The value a name stands for in an expression.
std::int32_t NameValue(const std::string& name) {
    const std::size_t open = name.find('(');
    if (!name.empty() && name.back() == ')' && open != std::string::npos) {
        const std::string object = name.substr(0, open);
        const std::string attr = name.substr(open + 1, name.size() - open - 2);
        const std::int32_t id = ScriptFindKeyword(attr.c_str());
        if (id < 0) return 0;
        return LeadingNumber(static_cast<const char*>(ObjGet(object.c_str(), id)));
    }
    if (!name.empty() && name[0] == '$') return LeadingNumber(ObjResolveName(name.c_str()));
    return LeadingNumber(static_cast<const char*>(ObjGet(name.c_str(), -1)));
}

std::int32_t Divide(std::int32_t a, std::int32_t b) {
    if (b == 0) return 0;
    return Wrap32(std::int64_t(a) / b);  // INT_MIN / -1 wraps back to INT_MIN
}

std::int32_t Combine(char op, std::int32_t result, std::int32_t v, bool percent) {
    if (!percent) {
        switch (op) {
            case '+': return Wrap32(std::int64_t(result) + v);
            case '-': return Wrap32(std::int64_t(result) - v);
            case '*': return Wrap32(std::int64_t(result) * v);
            case '/': return Divide(result, v);
            default: return result;
        }
    }
    const std::int32_t share = Wrap32(std::int64_t(result) * v) / 100;
    switch (op) {
        case '+': return Wrap32(std::int64_t(result) + share);
        case '-': return Wrap32(std::int64_t(result) - share);
        case '*': return share;
        case '/': return Divide(Wrap32(std::int64_t(result) * 100), v);
        default: return result;
    }
}

std::int32_t Evaluate(std::string_view text, int depth);

// Reads one operand at pos and moves past it. `quoted` carries the double
// quote state of names from one operand to the next.
std::int32_t Operand(std::string_view text, std::size_t& pos, bool& quoted, int depth) {
    if (pos < text.size() && text[pos] == '(') {
        std::size_t end = pos + 1;
        for (int open = 1; end < text.size(); ++end) {
            if (text[end] == '(') ++open;
            if (text[end] == ')' && --open == 0) break;
        }
        // An unclosed '(' takes the rest of the text, as if closed there.
        const std::string_view inner = text.substr(pos + 1, end - pos - 1);
        pos = end < text.size() ? end + 1 : end;
        return depth < kMaxNesting ? Evaluate(inner, depth + 1) : 0;
    }
    if (pos < text.size() && IsDigit(text[pos])) return Saturate32(ReadDigits(text, pos));
    const std::size_t start = pos;
    for (int open = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++open;
        if (c == ')' && open > 0) --open;
        if (open == 0 && IsOperator(c)) break;
    }
    return NameValue(std::string(text.substr(start, pos - start)));
}

std::int32_t Evaluate(std::string_view text, int depth) {
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::int32_t result = 0;
    char op = '+';
    bool quoted = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::int32_t v = Operand(text, pos, quoted, depth);
        const bool percent = pos < text.size() && text[pos] == '%';
        if (percent) ++pos;
        result = Combine(op, result, v, percent);
        if (pos < text.size()) op = text[pos++];
    }
    return result;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Copies the text with every "%.%" replaced by the folder.
void AppendExpanded(std::string& out, const char* text, const std::string& folder) {
    for (; *text != 0; ++text) {
        if (StartsWith(text, "%.%")) {
            out += folder;
            text += 2;
        } else {
            out += *text;
        }
    }
}

}  // namespace

std::int32_t ScriptEvaluate(const char* text) {
    return text != nullptr ? Evaluate(text, 0) : 0;
}

COLORREF ScriptParseColor(const char* text) {
    const char* pos = text != nullptr ? ObjResolveName(text) : "";
    if (*pos == '#') ++pos;
    std::uint32_t value = 0;
    for (; *pos != 0; ++pos) value = (value << 4) + static_cast<std::uint32_t>(HexDigit(*pos));
    return RGB(BYTE(value >> 16), BYTE(value >> 8), BYTE(value));
}

std::string ScriptResolvePath(const char* text) {
    const std::string folder = LaunchDataFolder();
    std::string path;
    if (text == nullptr) {
        path = folder;
    } else if (StartsWith(text, "*/")) {
        path = text;
    } else if (StartsWith(text, ".\\")) {
        AppendExpanded(path, text + 2, folder);
    } else if (text[0] == '.' && text[1] != '.' && text[1] != '\\') {
        AppendExpanded(path, text, folder);
    } else {
        path = folder;
        AppendExpanded(path, text, folder);
    }
    return path.size() > kScriptPathMax ? std::string() : path;
}
