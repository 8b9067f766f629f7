// Modules (psapi, kernel32): a process's modules are its executable and the
// shared objects that it has mapped, read from /proc/PID/maps; the system
// libraries that GetModuleHandleA knows are this layer's own stand-ins.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "last_error.h"
#include "process_handle.h"
#include "wincompat/files.h"
#include "wincompat/process.h"

using namespace wincompat;

namespace {

constexpr DWORD kReadRights = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
const char kDeletedSuffix[] = " (deleted)";

struct Module {
    uintptr_t base = 0;  // the lowest address at which the file is mapped
    std::string path;
};

std::string StripDeleted(std::string path) {
    const size_t suffix = sizeof kDeletedSuffix - 1;
    if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kDeletedSuffix) == 0) {
        path.resize(path.size() - suffix);
    }
    return path;
}

// The files mapped executable in the process, in address order. Returns 0 or
// an errno value.
int ReadMappedCode(pid_t pid, std::vector<Module>* modules) {
    std::string path = "/proc/" + std::to_string(pid) + "/maps";
    FILE* maps = fopen(path.c_str(), "re");
    if (!maps) return errno;
    std::map<std::string, size_t> seen;        // path -> index in `all`
    std::vector<std::pair<Module, bool>> all;  // with "mapped executable"
    char line[PATH_MAX + 256];
    while (fgets(line, sizeof line, maps)) {
        uintptr_t start = 0, end = 0;
        char perms[8] = {};
        int pathAt = 0;
        if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %*s %*s %*s %n", &start, &end, perms,
                   &pathAt) < 3 ||
            line[pathAt] != '/') {
            continue;  // anonymous memory, the stack, the vdso, ...
        }
        std::string file(line + pathAt);
        if (!file.empty() && file.back() == '\n') file.pop_back();
        file = StripDeleted(file);
        auto [where, added] = seen.emplace(file, all.size());
        if (added) all.push_back({Module{start, file}, false});
        if (strchr(perms, 'x')) all[where->second].second = true;
    }
    fclose(maps);
    modules->clear();
    for (const auto& [module, executable] : all) {
        if (executable) modules->push_back(module);
    }
    return 0;
}

// The process's modules, its executable first, as EnumProcessModules lists
// them. Fails with ERROR_PARTIAL_COPY when the process's memory map cannot
// be read: a kernel thread, a process that has ended.
DWORD ListModules(const ProcessIdentity& identity, std::vector<Module>* modules) {
    std::string executable;
    if (ReadProcessExecutable(identity.pid, &executable) != 0) return ERROR_PARTIAL_COPY;
    std::vector<Module> mapped;
    if (ReadMappedCode(identity.pid, &mapped) != 0) return ERROR_PARTIAL_COPY;
    // What was read belongs to another process if the pid was reused meanwhile.
    if (!ProcessIsAlive(identity)) return ERROR_PARTIAL_COPY;
    modules->clear();
    for (const Module& module : mapped) {
        if (module.path == executable) modules->push_back(module);
    }
    if (modules->empty()) return ERROR_PARTIAL_COPY;
    for (const Module& module : mapped) {
        if (module.path != executable) modules->push_back(module);
    }
    return ERROR_SUCCESS;
}

DWORD ResolveReadableProcess(HANDLE process, ProcessIdentity* identity) {
    DWORD access = 0;
    DWORD error = ResolveProcessHandle(process, identity, &access);
    if (error != ERROR_SUCCESS) return error;
    if ((access & kReadRights) != kReadRights) return ERROR_ACCESS_DENIED;
    if (!ProcessIsAlive(*identity)) return ERROR_PARTIAL_COPY;
    return ERROR_SUCCESS;
}

HMODULE ModuleHandle(const Module& module) {
    return reinterpret_cast<HMODULE>(module.base);
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The stand-ins for the system libraries that callers look functions up in.
template <class Function>
FARPROC AsFarProc(Function* function) {
    // Through void(*)(), the one function type that converts to and from
    // every other without a warning.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

struct Export {
    const char* name;
    FARPROC address;
};

struct SystemLibrary {
    const char* name;
    std::vector<Export> exports;
};

const SystemLibrary* SystemLibraries() {
    static const SystemLibrary libraries[] = {
        {"kernel32",
         {{"IsWow64Process", AsFarProc(&IsWow64Process)},
          {"GetCurrentProcess", AsFarProc(&GetCurrentProcess)},
          {"GetCurrentProcessId", AsFarProc(&GetCurrentProcessId)},
          {"GetTickCount", AsFarProc(&GetTickCount)},
          {"Sleep", AsFarProc(&Sleep)}}},
        {"advapi32", {}},
        {"psapi", {}},
        {"ntdll", {}},
        {nullptr, {}},
    };
    return libraries;
}

// "kernel32", "KERNEL32.DLL": the name without its extension, any case.
const SystemLibrary* FindSystemLibrary(const char* name) {
    std::string wanted(name);
    if (wanted.size() > 4 && strcasecmp(wanted.c_str() + wanted.size() - 4, ".dll") == 0) {
        wanted.resize(wanted.size() - 4);
    }
    for (const SystemLibrary* library = SystemLibraries(); library->name; ++library) {
        if (strcasecmp(library->name, wanted.c_str()) == 0) return library;
    }
    return nullptr;
}

const SystemLibrary* SystemLibraryFromHandle(HMODULE module) {
    for (const SystemLibrary* library = SystemLibraries(); library->name; ++library) {
        if (reinterpret_cast<const void*>(library) == module) return library;
    }
    return nullptr;
}

}  // namespace

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD bytesNeeded) {
    if (!bytesNeeded || (!modules && bytes)) return FailWith(ERROR_NOACCESS);
    ProcessIdentity identity;
    DWORD error = ResolveReadableProcess(process, &identity);
    std::vector<Module> list;
    if (error == ERROR_SUCCESS) error = ListModules(identity, &list);
    if (error != ERROR_SUCCESS) return FailWith(error);
    // Like Windows, fill what fits and report the size that all would need.
    const size_t room = bytes / sizeof(HMODULE);
    for (size_t i = 0; i < list.size() && i < room; ++i) modules[i] = ModuleHandle(list[i]);
    *bytesNeeded = static_cast<DWORD>(list.size() * sizeof(HMODULE));
    return TRUE;
}

DWORD GetModuleBaseNameA(HANDLE process, HMODULE module, LPSTR baseName, DWORD size) {
    if (!baseName || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ProcessIdentity identity;
    DWORD error = ResolveReadableProcess(process, &identity);
    std::vector<Module> list;
    if (error == ERROR_SUCCESS) error = ListModules(identity, &list);
    const Module* found = nullptr;
    for (const Module& candidate : list) {
        // A null module means the executable, which is listed first.
        if (!module || ModuleHandle(candidate) == module) {
            found = &candidate;
            break;
        }
    }
    if (error == ERROR_SUCCESS && !found) error = ERROR_INVALID_HANDLE;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    // A name longer than the buffer is cut to fit, terminator included.
    const std::string name = BaseName(found->path);
    const size_t copied = std::min<size_t>(name.size(), size - 1);
    memcpy(baseName, name.data(), copied);
    baseName[copied] = '\0';
    return static_cast<DWORD>(copied);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (!moduleName) {
        ProcessIdentity self{getpid(), 0};
        std::vector<Module> list;
        DWORD error = ReadProcessStartTime(self.pid, &self.startTime)
                          ? ListModules(self, &list)
                          : static_cast<DWORD>(ERROR_PARTIAL_COPY);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return nullptr;
        }
        return ModuleHandle(list.front());
    }
    const SystemLibrary* library = FindSystemLibrary(moduleName);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(const_cast<SystemLibrary*>(library));
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    const SystemLibrary* library = SystemLibraryFromHandle(module);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A value below 0x10000 is an ordinal, which these libraries do not export.
    if (reinterpret_cast<uintptr_t>(procName) >= 0x10000) {
        for (const Export& entry : library->exports) {
            if (strcmp(entry.name, procName) == 0) return entry.address;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL IsWow64Process(HANDLE process, PBOOL wow64Process) {
    if (!wow64Process) return FailWith(ERROR_NOACCESS);
    ProcessIdentity identity;
    DWORD access = 0;
    DWORD error = ResolveProcessHandle(process, &identity, &access);
    if (error != ERROR_SUCCESS) return FailWith(error);
    // Every process here is a native 64-bit one: none runs under emulation.
    *wow64Process = FALSE;
    return TRUE;
}
