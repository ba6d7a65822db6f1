#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "host/fs/fs_internal.h"
#include "host/fs/files.h"

namespace host::fs {
namespace {

// Unicode values of the bytes 0x80..0x9F of Windows-1252; the five unassigned
// bytes keep their own value.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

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

char AnsiFromCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
    for (int i = 0; i < 32; ++i) {
        if (kHighTable[i] == cp) return char(0x80 + i);
    }
    return '?';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The entry of `folder` whose name equals `foldedName` with case ignored;
// the first such name in byte order, so the choice does not depend on the
// order the machine lists the folder in. Empty when there is none.
std::string FindNoCase(const std::string& folder, const std::string& foldedName) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::vector<std::string> matches;
    while (dirent* e = readdir(dir)) {
        if (FoldAnsi(Utf8ToAnsi(e->d_name)) == foldedName) matches.emplace_back(e->d_name);
    }
    closedir(dir);
    if (matches.empty()) return {};
    return *std::min_element(matches.begin(), matches.end());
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
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = utf8[i];
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + extra >= utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char t = utf8[i + k];
            if ((t & 0xC0) != 0x80) {
                good = false;
                break;
            }
            cp = (cp << 6) | (t & 0x3F);
        }
        if (!good) {
            out += '?';
            ++i;
            continue;
        }
        out += AnsiFromCodePoint(cp);
        i += extra + 1;
    }
    return out;
}

unsigned char FoldAnsi(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
        case 0x9A: return 0x8A;  // s caron
        case 0x9C: return 0x8C;  // oe
        case 0x9E: return 0x8E;  // z caron
        case 0xFF: return 0x9F;  // y diaeresis
        default: return c;
    }
}

std::string FoldAnsi(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(FoldAnsi(static_cast<unsigned char>(c)));
    return out;
}

Resolved Resolve(std::string_view win) {
    Resolved r;
    std::string current;
    std::size_t i = 0;
    if (win.size() >= 2 && win[1] == ':') {
        char drive = char(FoldAnsi(static_cast<unsigned char>(win[0])));
        if (drive != 'C') {
            r.error = ERROR_PATH_NOT_FOUND;
            return r;
        }
        current = "/";
        i = 2;
    } else if (!win.empty() && IsSeparator(win[0])) {
        current = "/";
    }

    std::vector<std::string_view> parts;
    while (i < win.size()) {
        while (i < win.size() && IsSeparator(win[i])) ++i;
        std::size_t start = i;
        while (i < win.size() && !IsSeparator(win[i])) ++i;
        std::string_view part = win.substr(start, i - start);
        // "." and ".." are taken apart by the text alone, as the platform
        // does before it looks at the disk; ".." stops at the root.
        if (part.empty() || part == ".") continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (part != ".." || current.empty()) {
            parts.push_back(part);
        }
    }
    if (parts.empty()) {
        r.path = current.empty() ? "." : current;
        r.ok = true;
        r.lastExists = true;
        return r;
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size();
        std::string name = AnsiToUtf8(parts[k]);
        std::string exact = Join(current, name);
        if (Exists(exact)) {
            current = exact;
            if (last) r.lastExists = true;
            continue;
        }
        std::string other = FindNoCase(current, FoldAnsi(parts[k]));
        if (!other.empty()) {
            current = Join(current, other);
            if (last) r.lastExists = true;
            continue;
        }
        if (!last) {
            r.error = ERROR_PATH_NOT_FOUND;
            return r;
        }
        current = exact;
    }
    r.path = current;
    r.ok = true;
    return r;
}

DWORD ErrorFromErrno(int err, DWORD fallback) {
    switch (err) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOSPC: return ERROR_HANDLE_DISK_FULL;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        default: return fallback;
    }
}

}  // namespace host::fs

std::string host::FsResolvePath(const char* windowsPath) {
    if (!windowsPath) return {};
    return host::fs::Resolve(windowsPath).path;
}
