// The handle table. Handle values start at 0x100 and step by 4, as Windows'
// do, and are never reused within a process, so a stale handle stays invalid.
#include "handles.h"

#include <map>
#include <mutex>

namespace wincompat {
namespace {

std::mutex tableMutex;
std::map<ULONG_PTR, std::shared_ptr<KernelObject>> table;  // guarded by tableMutex
ULONG_PTR nextHandle = 0x100;                              // guarded by tableMutex

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard<std::mutex> lock(tableMutex);
    ULONG_PTR value = nextHandle;
    nextHandle += 4;
    table.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto found = table.find(reinterpret_cast<ULONG_PTR>(handle));
    return found == table.end() ? nullptr : found->second;
}

bool RemoveHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return table.erase(reinterpret_cast<ULONG_PTR>(handle)) == 1;
}

}  // namespace wincompat
