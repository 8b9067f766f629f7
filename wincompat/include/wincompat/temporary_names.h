// The temporary name of a file being written inside a directory by
// CreateTemporaryFileInA (wincompat/directory_files.h), shared by both
// builds' versions of the call: ".tgpack.<pid>~<n>". The pid says whose it
// is, so that RemoveLeftoverTemporaryFilesIn removes what earlier runs left
// and never a file that another running process is still writing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace temporary_names {

inline constexpr char kPrefix[] = ".tgpack.";
// How many names one call tries before it gives up (the name is taken).
inline constexpr unsigned kAttempts = 100;

// The name of attempt `attempt` of process `pid` in `name` (`size` bytes,
// cut short with its terminator when it does not fit).
inline void Format(unsigned long pid, unsigned attempt, char* name, size_t size) {
    std::snprintf(name, size, "%s%lu~%u", kPrefix, pid, attempt);
}

// Whether `name` is a temporary name, and then whose (its pid in *owner).
inline bool Parse(const char* name, unsigned long* owner) {
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
    const char* digits = name + sizeof kPrefix - 1;
    char* end = nullptr;
    *owner = std::strtoul(digits, &end, 10);
    return end != digits && *end == '~';
}

}  // namespace temporary_names
