// The kernel's handle table: mutexes, loaded modules and any other kernel
// object a host service wants to hand out by number. File and find handles
// live in the file service's own table (a separate range of values that the
// file service installs); the one CloseHandle closes both.
#pragma once

#include <memory>

#include "host/base.h"

// Closes a kernel object or file handle. FALSE with ERROR_INVALID_HANDLE for
// a value that names neither.
BOOL CloseHandle(HANDLE handle);

namespace host {

// A kernel object; it is destroyed when its last handle is closed and the
// last user has let go of it.
class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// A new handle for `object`: never 0, never INVALID_HANDLE_VALUE, never a
// value of the file service's range.
HANDLE HandleAdd(std::shared_ptr<KernelObject> object);
// The object behind a handle; null when the handle is not open or is of
// another type.
std::shared_ptr<KernelObject> HandleGet(HANDLE handle);
template <class T>
std::shared_ptr<T> HandleGetAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(HandleGet(handle));
}
// Another service's range of handle values (multiples of 4 from `first` to
// `last`) and how CloseHandle closes them; installed at start-up.
void HandleSetRange(HANDLE first, HANDLE last, BOOL (*close)(HANDLE handle));
// Removes a handle from the table and returns its object; null when absent.
std::shared_ptr<KernelObject> HandleTake(HANDLE handle);
// Number of kernel handles open (for leak checks in tests).
int HandleCount();

}  // namespace host
