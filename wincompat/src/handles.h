// Internal: the process's table of kernel object handles (processes,
// tokens, ...). A handle is an opaque number; closing it drops the object.
#pragma once

#include <memory>

#include "wincompat/types.h"

namespace wincompat {

struct KernelObject {
    virtual ~KernelObject() = default;
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object behind `handle` when it is open and of type T, else null.
template <class T>
std::shared_ptr<T> LookupHandle(HANDLE handle);

// Removes the handle; false when it was not open.
bool RemoveHandle(HANDLE handle);

std::shared_ptr<KernelObject> LookupObject(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandle(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

}  // namespace wincompat
