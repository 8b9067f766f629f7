// An owned service-manager handle (OpenSCManagerA, OpenServiceA,
// CreateServiceA): closed once, on every path, when its owner goes; moving
// hands the duty on. Needs no GUI: the services use it too.
#pragma once

#include <utility>

#include "platform/win32.h"

class ServiceHandle {
  public:
    ServiceHandle() = default;
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle() { reset(); }
    ServiceHandle(ServiceHandle&& other) noexcept : handle_(other.release()) {}
    ServiceHandle& operator=(ServiceHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;

    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Gives the handle up without closing it.
    SC_HANDLE release() { return std::exchange(handle_, nullptr); }
    // Closes the one held (if any) and holds `handle` instead.
    void reset(SC_HANDLE handle = nullptr) {
        SC_HANDLE old = std::exchange(handle_, handle);
        if (old) CloseServiceHandle(old);
    }

  private:
    SC_HANDLE handle_ = nullptr;
};
