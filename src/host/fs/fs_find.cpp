#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/fs/fs_handles.h"
#include "host/fs/fs_internal.h"
#include "host/fs/fs_time.h"
#include "host/fs/files.h"

namespace host::fs {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// '*' and '?' over folded text. '?' takes one character other than '.' (a
// character in the reversible form whole), or none where the name has a '.'
// or has ended, so "TEM?????.???" finds TEMP.TXT and "?" finds neither "."
// nor "..".
bool Glob(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            if (name[n] != '.') n += std::max<std::size_t>(ReversibleFormLength(name, n), 1);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
    return p == pattern.size();
}

// The platform's listing rule over folded pattern and name: a trailing ".*"
// also accepts a name without extension, a trailing "." asks for one.
bool MatchName(std::string_view pattern, std::string_view name) {
    bool hasDot = name.find('.') != std::string_view::npos;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && !hasDot &&
        Glob(pattern.substr(0, pattern.size() - 2), name)) {
        return true;
    }
    if (pattern.size() >= 2 && pattern.back() == '.' && pattern != "..") {
        return !hasDot && Glob(pattern.substr(0, pattern.size() - 1), name);
    }
    return Glob(pattern, name);
}

bool Is83Char(unsigned char c) {
    if (c < 0x21 || c >= 0x7F) return false;
    return !std::strchr("\"*+,./:;<=>?[\\]|", c);
}

// A name is its own 8.3 name when it has a base of 1 to 8 and an extension of
// 0 to 3 characters allowed in short names, with at most one dot.
bool IsShortName(const std::string& name) {
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext) {
        if (!Is83Char(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string ShortPart(std::string_view text, std::size_t limit) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() == limit) break;
        if (c == ' ' || c == '.') continue;
        out += Is83Char(c) ? char(FoldAnsi(c)) : '_';
    }
    return out;
}

// The generated 8.3 name of a long name: up to six characters of the base,
// "~n" with the first n that is still free in the folder, and up to three
// characters of the last extension.
std::string GenerateShortName(const std::string& name, std::set<std::string>& taken) {
    std::size_t dot = name.rfind('.');
    std::string base = ShortPart(std::string_view(name).substr(0, dot == 0 ? name.size() : dot), 6);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : ShortPart(std::string_view(name).substr(dot + 1), 3);
    if (base.empty()) base = "_";
    for (int n = 1;; ++n) {
        std::string tail = "~" + std::to_string(n);
        std::string stem = base.substr(0, std::min(base.size(), 8 - tail.size())) + tail;
        std::string candidate = ext.empty() ? stem : stem + "." + ext;
        if (taken.insert(candidate).second) return candidate;
    }
}

void CopyName(char* field, std::size_t fieldSize, const std::string& name) {
    std::size_t n = std::min(name.size(), fieldSize - 1);
    std::memcpy(field, name.data(), n);
    field[n] = 0;
}

struct Listed {
    std::string ansi;    // name in the code page
    std::string folded;  // its upper-case form, the sort key
    std::string machine; // name on the machine
};

WIN32_FIND_DATAA FindData(const std::string& folder, const Listed& entry, const std::string& shortName) {
    WIN32_FIND_DATAA data;
    struct stat st;
    std::string full = folder.back() == '/' ? folder + entry.machine : folder + "/" + entry.machine;
    if (stat(full.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        } else {
            data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
            data.nFileSizeLow = DWORD(std::uint64_t(st.st_size));
            data.nFileSizeHigh = DWORD(std::uint64_t(st.st_size) >> 32);
        }
        if ((st.st_mode & 0222) == 0) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        data.ftCreationTime = FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
        data.ftLastAccessTime = FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
        data.ftLastWriteTime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    CopyName(data.cFileName, sizeof data.cFileName, entry.ansi);
    CopyName(data.cAlternateFileName, sizeof data.cAlternateFileName, shortName);
    return data;
}

// Every entry of the folder in listing order: "." and ".." first (the root
// has neither), then by upper-case name.
std::vector<Listed> ReadFolder(const std::string& folder) {
    std::vector<Listed> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        std::string machine = e->d_name;
        bool dots = machine == "." || machine == "..";
        if (dots && folder == "/") continue;
        std::string ansi = AnsiFromMachine(machine);
        out.push_back({ansi, FoldAnsi(ansi), machine});
    }
    closedir(dir);
    auto rank = [](const Listed& l) { return l.machine == "." ? 0 : l.machine == ".." ? 1 : 2; };
    std::sort(out.begin(), out.end(), [&](const Listed& a, const Listed& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        if (a.folded != b.folded) return a.folded < b.folded;
        return a.machine < b.machine;
    });
    return out;
}

// The entries of one folder that match the name pattern, with their short
// names given over the whole folder.
std::vector<WIN32_FIND_DATAA> List(const std::string& folder, const std::string& namePattern) {
    std::vector<Listed> all = ReadFolder(folder);
    std::set<std::string> taken;
    for (const Listed& l : all) {
        if (IsShortName(l.ansi)) taken.insert(l.folded);
    }
    std::string pattern = FoldAnsi(namePattern);
    std::vector<WIN32_FIND_DATAA> out;
    for (const Listed& l : all) {
        bool dots = l.machine == "." || l.machine == "..";
        std::string shortName = dots || IsShortName(l.ansi) ? "" : GenerateShortName(l.ansi, taken);
        if (MatchName(pattern, l.folded)) out.push_back(FindData(folder, l, shortName));
    }
    return out;
}

}  // namespace
}  // namespace host::fs

using namespace host::fs;

HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) {
    if (!fileName || !findData) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string_view pattern(fileName);
    std::size_t cut = pattern.size();
    while (cut > 0 && !IsSeparator(pattern[cut - 1]) && !(cut == 2 && pattern[1] == ':')) --cut;
    std::string_view namePart = pattern.substr(cut);
    if (namePart.empty()) {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string folderPart(pattern.substr(0, cut));
    if (folderPart.empty()) folderPart = ".";
    Resolved folder = Resolve(folderPart);
    struct stat st;
    if (!folder.ok || stat(folder.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<OpenFind>();
    find->entries = List(folder.path, std::string(namePart));
    if (find->entries.empty()) {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAA first = find->entries[0];
    find->next = 1;
    HANDLE h = AddFind(std::move(find));
    if (h == 0) {
        SetError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    *findData = first;
    SetError(ERROR_SUCCESS);
    return h;
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData) {
    auto find = GetFind(findFile);
    if (!find) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!findData) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (find->next >= find->entries.size()) {
        SetError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    if (!TakeFind(findFile)) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
