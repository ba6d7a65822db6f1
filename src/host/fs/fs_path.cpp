/*
 * Turns Windows paths into machine paths and errno values into the platform's error codes. Resolve
 * splits the path into components, settles "." and "..", then walks down from the root or the
 * current folder, trying each name exactly before it scans the folder for a match with case
 * ignored. FoldAnsi supplies the form in which such names are compared. The result is only text,
 * so the disk may change before a caller uses it.
 */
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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link whose target is missing still counts as an existing
    // name.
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
        if (FoldAnsi(AnsiFromMachine(e->d_name)) == foldedName) matches.emplace_back(e->d_name);
    }
    closedir(dir);
    if (matches.empty()) return {};
    return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

unsigned char FoldAnsi(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // 0xF7 is the division sign; taking 32 from it would give the multiplication sign, not a
    // capital.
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
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t form = ReversibleFormLength(out, i);
        if (form > 0) {
            i += form;
        } else {
            out[i] = char(FoldAnsi(static_cast<unsigned char>(out[i])));
            ++i;
        }
    }
    return out;
}

Resolved Resolve(std::string_view win) {
    Resolved r;
    std::string current;
    std::size_t i = 0;
    if (win.size() >= 2 && win[1] == ':') {
        char drive = char(FoldAnsi(static_cast<unsigned char>(win[0])));
        // Only drive C is served, and it is the machine's root. "C:a" and "C:\a" both start there.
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
        // "a\..\..\b" becomes "..", "b": the first ".." removes "a", the second has nothing to
        // remove and is kept because the path is relative. After a root it is dropped instead.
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
        std::string name = MachineFromAnsi(parts[k]);
        std::string exact = Join(current, name);
        // An exact match wins, so names that differ only in case stay reachable, and the folder
        // scan is avoided.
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
        // Only the last name may be missing. It is kept as spelled, under the folders found so
        // far, so that a caller can create it; lastExists stays false.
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

// A null path and a failed Resolve both give an empty string, since path is set only on success.
std::string host::FsResolvePath(const char* windowsPath) {
    if (!windowsPath) return {};
    return host::fs::Resolve(windowsPath).path;
}
