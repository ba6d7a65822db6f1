#include "host/kernel/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "host/kernel/clock.h"
#include "host/kernel/errors.h"
#include "host/kernel/handles.h"

namespace host {
namespace {

class Mutex : public KernelObject {
public:
    ~Mutex() override {
        if (lockFd_ >= 0) close(lockFd_);  // releases the lock file's lock
    }

    DWORD Wait(DWORD timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::thread::id self = std::this_thread::get_id();
        bool free = ClockWaitFor(lock, released_, timeoutMs,
                                 [&] { return depth_ == 0 || owner_ == self; });
        if (!free) return WAIT_TIMEOUT;
        owner_ = self;
        ++depth_;
        return WAIT_OBJECT_0;
    }

    bool Release() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
        if (--depth_ == 0) {
            owner_ = std::thread::id();
            released_.NotifyAll();
        }
        return true;
    }

    void SetLockFd(int fd) { lockFd_ = fd; }

private:
    std::mutex mutex_;
    ClockCondition released_;
    std::thread::id owner_;
    int depth_ = 0;
    int lockFd_ = -1;
};

struct NamedMutexes {
    std::mutex mutex;
    std::string folder;  // empty: the default
    // Open named mutexes of this process, by name.
    std::map<std::string, std::weak_ptr<Mutex>> open;
};

NamedMutexes& Named() {
    static NamedMutexes* named = new NamedMutexes;
    return *named;
}

// KALIDOR_OBJECT_FOLDER, when set, gives the process (and the processes it
// starts) a namespace of named objects of its own; otherwise the names are
// the user's, in the runtime folder.
std::string DefaultFolder() {
    const char* own = std::getenv("KALIDOR_OBJECT_FOLDER");
    if (own && *own) return own;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && *runtime ? runtime : "/tmp";
    return base + "/kalidor-" + std::to_string(getuid());
}

std::string FolderLocked(const NamedMutexes& n) {
    return n.folder.empty() ? DefaultFolder() : n.folder;
}

std::string EncodeName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        if (plain) {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Opens the name's lock file and tries to lock it. Returns the descriptor
// (or -1 when the file cannot be made) and whether another process holds it.
// The folder must be a real folder of this user that nobody else may write
// to, since it can lie in a shared temporary folder.
int LockNamedFile(const std::string& folder, const std::string& path, bool* heldElsewhere) {
    *heldElsewhere = false;
    mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return -1;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) *heldElsewhere = true;
    return fd;
}

}  // namespace

void SetNamedObjectFolder(const std::string& folder) {
    NamedMutexes& n = Named();
    std::lock_guard<std::mutex> g(n.mutex);
    n.folder = folder;
}

std::string NamedObjectPath(const char* name) {
    NamedMutexes& n = Named();
    std::lock_guard<std::mutex> g(n.mutex);
    return FolderLocked(n) + "/mutex-" + EncodeName(name);
}

}  // namespace host

HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name) {
    using host::Mutex;
    if (securityAttributes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<Mutex> mutex;
    bool exists = false;
    if (name && *name) {
        host::NamedMutexes& n = host::Named();
        std::lock_guard<std::mutex> g(n.mutex);
        mutex = n.open[name].lock();
        if (mutex) {
            exists = true;
        } else {
            std::string folder = host::FolderLocked(n);
            bool heldElsewhere = false;
            int fd = host::LockNamedFile(folder, folder + "/mutex-" + host::EncodeName(name),
                                         &heldElsewhere);
            if (fd < 0) {
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            exists = heldElsewhere;
            mutex = std::make_shared<Mutex>();
            // Only the holder of the file lock keeps the descriptor; the
            // others must not release the holder's lock when they close.
            if (heldElsewhere) {
                close(fd);
            } else {
                mutex->SetLockFd(fd);
            }
            n.open[name] = mutex;
        }
    } else {
        mutex = std::make_shared<Mutex>();
    }
    // The platform ignores the initial owner flag of an existing mutex.
    if (initialOwner && !exists) mutex->Wait(INFINITE);
    HANDLE handle = host::HandleAdd(mutex);
    SetLastError(exists ? ERROR_ALREADY_EXISTS : 0);
    return handle;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
    auto mutex = host::HandleGetAs<host::Mutex>(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return mutex->Wait(timeoutMs);
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = host::HandleGetAs<host::Mutex>(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!mutex->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
