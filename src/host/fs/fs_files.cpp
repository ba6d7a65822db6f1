#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "host/fs/fs_handles.h"
#include "host/fs/fs_internal.h"
#include "host/fs/files.h"

namespace host::fs {
namespace {

// Whether any fault is in force, read before the lock so that file calls
// pay nothing while none is armed.
std::atomic<bool> gFaultsArmed{false};
std::mutex gFaultLock;
std::vector<FsFault> gFaults;
std::atomic<DWORD> gDrives{1u << 2};
std::atomic<UINT> gErrorMode{0};

// What a fault decides for one call.
struct FaultOutcome {
    bool hit = false;
    std::int64_t limit = -1;
    DWORD error = 0;
};

// Consumes one matching call of the first fault that applies to it.
FaultOutcome CheckFault(FsOp op, const std::string& path) {
    if (!gFaultsArmed.load(std::memory_order_acquire)) return {};
    std::lock_guard<std::mutex> lock(gFaultLock);
    for (auto it = gFaults.begin(); it != gFaults.end(); ++it) {
        FsFault& f = *it;
        if (f.op != op || f.count == 0) continue;
        if (!f.pathPart.empty() && path.find(f.pathPart) == std::string::npos) continue;
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        const FaultOutcome outcome{true, f.limit, f.error};
        if (f.count > 0 && --f.count == 0) {
            gFaults.erase(it);
            gFaultsArmed = !gFaults.empty();
        }
        return outcome;
    }
    return {};
}

// The transfer size after a short-transfer fault, or -1 when the call fails.
std::int64_t FaultedCount(const FaultOutcome& fault, DWORD requested) {
    if (!fault.hit) return requested;
    if (fault.limit < 0) return -1;
    return fault.limit < std::int64_t(requested) ? fault.limit : std::int64_t(requested);
}

// The whole of a read or write, repeated until done, the end of the file, or
// an error (-1 with errno set).
template <typename Op>
std::int64_t Transfer(Op op, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        ssize_t n = op(done, std::size_t(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int OpenFlags(DWORD access, DWORD disposition, DWORD& error) {
    bool read = access & GENERIC_READ;
    bool write = access & GENERIC_WRITE;
    int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (disposition) {
        case CREATE_NEW: return flags | O_CREAT | O_EXCL;
        case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
        case OPEN_EXISTING: return flags;
        case OPEN_ALWAYS: return flags | O_CREAT;
        case TRUNCATE_EXISTING:
            if (!write) break;
            return flags | O_TRUNC;
        default: break;
    }
    error = ERROR_INVALID_PARAMETER;
    return -1;
}

// Opens without waiting (a FIFO put in place after the check above would
// otherwise block), keeps only a regular file and makes its reads blocking.
// -1 with errno set otherwise; EACCES for what is not a regular file.
int OpenRegular(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    struct stat st;
    const int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace
}  // namespace host::fs

using namespace host::fs;

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                   void* securityAttributes, DWORD creationDisposition,
                   DWORD /*flagsAndAttributes*/, HANDLE templateFile) {
    if (!fileName || securityAttributes || templateFile) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = 0;
    int flags = OpenFlags(desiredAccess, creationDisposition, error);
    if (flags < 0) {
        SetError(error);
        return INVALID_HANDLE_VALUE;
    }
    Resolved where = Resolve(fileName);
    if (!where.ok) {
        SetError(where.error);
        return INVALID_HANDLE_VALUE;
    }
    FaultOutcome fault = CheckFault(host::FsOp::Open, where.path);
    if (fault.hit) {
        SetError(fault.error);
        return INVALID_HANDLE_VALUE;
    }
    // Only regular files open: a folder, a FIFO, a device or a socket is
    // refused as the platform refuses a folder, before an open that could
    // block on it, and again on what the open reached.
    struct stat st;
    bool existed = stat(where.path.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        SetError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<OpenFile>();
    file->fd = OpenRegular(where.path, flags);
    if (file->fd < 0) {
        SetError(ErrorFromErrno(errno, ERROR_ACCESS_DENIED));
        return INVALID_HANDLE_VALUE;
    }
    file->canRead = desiredAccess & GENERIC_READ;
    file->canWrite = desiredAccess & GENERIC_WRITE;
    file->path = where.path;
    HANDLE h = AddFile(std::move(file));
    if (h == 0) {
        SetError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    bool reportsExisting = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    SetError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped) {
    if (bytesRead) *bytesRead = 0;
    auto file = GetFile(handle);
    if (!file) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped || (!buffer && bytesToRead > 0)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canRead) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    FaultOutcome fault = CheckFault(host::FsOp::Read, file->path);
    std::int64_t count = FaultedCount(fault, bytesToRead);
    if (count < 0) {
        SetError(fault.error);
        return FALSE;
    }
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t got = Transfer([&](std::int64_t at, std::size_t n) { return read(file->fd, bytes + at, n); },
                                count);
    if (got < 0) {
        SetError(ErrorFromErrno(errno, ERROR_READ_FAULT));
        return FALSE;
    }
    if (bytesRead) *bytesRead = DWORD(got);
    SetError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               void* overlapped) {
    if (bytesWritten) *bytesWritten = 0;
    auto file = GetFile(handle);
    if (!file) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped || (!buffer && bytesToWrite > 0)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canWrite) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    FaultOutcome fault = CheckFault(host::FsOp::Write, file->path);
    std::int64_t count = FaultedCount(fault, bytesToWrite);
    if (count < 0) {
        SetError(fault.error);
        return FALSE;
    }
    auto* bytes = static_cast<const char*>(buffer);
    std::int64_t put = Transfer([&](std::int64_t at, std::size_t n) { return write(file->fd, bytes + at, n); },
                                count);
    if (put < 0) {
        SetError(ErrorFromErrno(errno, ERROR_WRITE_FAULT));
        return FALSE;
    }
    if (bytesWritten) *bytesWritten = DWORD(put);
    SetError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distanceToMove, LONG* distanceToMoveHigh, DWORD moveMethod) {
    auto file = GetFile(handle);
    if (!file) {
        SetError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t distance = distanceToMoveHigh
                                ? std::int64_t((std::uint64_t(std::uint32_t(*distanceToMoveHigh)) << 32) |
                                               std::uint32_t(distanceToMove))
                                : std::int64_t(distanceToMove);
    std::int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        base = lseek(file->fd, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat st;
        base = fstat(file->fd, &st) == 0 ? st.st_size : -1;
    } else if (moveMethod != FILE_BEGIN) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        SetError(ErrorFromErrno(errno, ERROR_INVALID_PARAMETER));
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t target = base + distance;
    if (target < 0) {
        SetError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (!distanceToMoveHigh && target > std::int64_t(0xFFFFFFFEu)) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(file->fd, target, SEEK_SET) < 0) {
        SetError(ErrorFromErrno(errno, ERROR_INVALID_PARAMETER));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceToMoveHigh) *distanceToMoveHigh = LONG(target >> 32);
    SetError(ERROR_SUCCESS);
    return DWORD(target);
}

DWORD GetFileSize(HANDLE handle, DWORD* fileSizeHigh) {
    auto file = GetFile(handle);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) {
        SetError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (fileSizeHigh) *fileSizeHigh = DWORD(std::uint64_t(st.st_size) >> 32);
    SetError(ERROR_SUCCESS);
    return DWORD(st.st_size);
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto file = GetFile(handle);
    if (!file) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!file->canWrite) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (FaultOutcome fault = CheckFault(host::FsOp::Flush, file->path); fault.hit) {
        SetError(fault.error);
        return FALSE;
    }
    if (fsync(file->fd) != 0) {
        SetError(ErrorFromErrno(errno, ERROR_WRITE_FAULT));
        return FALSE;
    }
    SetError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FsCloseFile(HANDLE handle) {
    if (!TakeFile(handle)) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

bool host::FsIsFileHandle(HANDLE handle) { return GetFile(handle) != nullptr; }

void host::FsInstall() { HandleSetRange(FsHandleFirst, FsHandleLast, &FsCloseFile); }

BOOL DeleteFileA(const char* fileName) {
    if (!fileName) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Resolved where = Resolve(fileName);
    if (!where.ok) {
        SetError(where.error);
        return FALSE;
    }
    struct stat st;
    if (lstat(where.path.c_str(), &st) != 0) {
        SetError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(where.path.c_str()) != 0) {
        SetError(ErrorFromErrno(errno, ERROR_ACCESS_DENIED));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(const char* pathName, void* securityAttributes) {
    if (!pathName || securityAttributes) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Resolved where = Resolve(pathName);
    if (!where.ok) {
        SetError(where.error);
        return FALSE;
    }
    if (where.lastExists) {
        SetError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (mkdir(where.path.c_str(), 0777) != 0) {
        SetError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, ERROR_ACCESS_DENIED));
        return FALSE;
    }
    return TRUE;
}

void host::fs::SetError(DWORD error) { SetLastError(error); }

DWORD GetLogicalDrives() { return gDrives; }

UINT SetErrorMode(UINT mode) { return gErrorMode.exchange(mode); }

void host::FsSetLogicalDrives(DWORD mask) { gDrives = mask; }

void host::FsAddFault(const FsFault& fault) {
    std::lock_guard<std::mutex> lock(gFaultLock);
    gFaults.push_back(fault);
    gFaultsArmed = true;
}

void host::FsClearFaults() {
    std::lock_guard<std::mutex> lock(gFaultLock);
    gFaults.clear();
    gFaultsArmed = false;
}

BOOL MoveFileExA(const char* existingFileName, const char* newFileName, DWORD flags) {
    if (!existingFileName || !newFileName) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Resolved from = Resolve(existingFileName);
    const Resolved to = Resolve(newFileName);
    if (!from.ok || !to.ok) {
        SetError(!from.ok ? from.error : to.error);
        return FALSE;
    }
    struct stat st;
    if (lstat(from.path.c_str(), &st) != 0) {
        SetError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat target;
    if (lstat(to.path.c_str(), &target) == 0) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
            SetError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(target.st_mode) || (target.st_mode & 0222) == 0) {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (rename(from.path.c_str(), to.path.c_str()) != 0) {
        SetError(ErrorFromErrno(errno, ERROR_ACCESS_DENIED));
        return FALSE;
    }
    return TRUE;
}
