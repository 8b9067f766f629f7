// The four firewall functions over the firewall's COM objects. Every object
// and automation string they obtain is held by an owner that releases or
// frees it on the way out, whichever step ends the function.
#include "platform/firewall.h"

#include <wx/string.h>

#include "common/error_box.h"

namespace {

// The longest path the firewall's texts take here, with its terminator.
constexpr int kWideBufferUnits = 1025;

// A narrow text in the system code page as the firewall's wide text (empty
// when it does not fit its buffer).
std::basic_string<WCHAR> Wide(const std::string& text) {
    WCHAR buffer[kWideBufferUnits] = {};
    if (!MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, kWideBufferUnits)) return {};
    return std::basic_string<WCHAR>(buffer);
}

// Shows `format` filled with the result code as eight lower-case hex digits,
// unless error boxes are off (no-display).
void ShowFailure(const char* format, HRESULT hr) {
    ShowErrorBox(wxString::Format(format, static_cast<unsigned long>(static_cast<ULONG>(hr))));
}

// Owns one reference to a COM object.
template <class Interface>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (object_) object_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* operator->() const { return object_; }
    Interface* get() const { return object_; }
    Interface** out() { return &object_; }
    // The address that CoCreateInstance fills.
    void** outVoid() { return reinterpret_cast<void**>(&object_); }

  private:
    Interface* object_ = nullptr;
};

// Owns one automation string.
class Bstr {
  public:
    explicit Bstr(const WCHAR* text) : text_(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return text_; }

  private:
    BSTR text_;
};

}  // namespace

HRESULT WindowsFirewallGetProfile(INetFwProfile** profile) {
    if (!profile) return E_POINTER;
    *profile = nullptr;
    ComRef<INetFwMgr> manager;
    HRESULT hr = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                  manager.outVoid());
    if (FAILED(hr)) return hr;  // no firewall: silent
    ComRef<INetFwPolicy> policy;
    hr = manager->get_LocalPolicy(policy.out());
    if (FAILED(hr)) {
        ShowFailure("get_LocalPolicy failed: 0x%08lx\n", hr);
        return hr;
    }
    return policy->get_CurrentProfile(profile);  // a failure here is silent too
}

HRESULT WindowsFirewallIsEnabled(INetFwProfile* profile, int* on) {
    if (!profile || !on) return E_POINTER;
    *on = 0;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    const HRESULT hr = profile->get_FirewallEnabled(&enabled);
    if (FAILED(hr)) {
        ShowFailure("get_FirewallEnabled failed: 0x%08lx\n", hr);
    } else {
        *on = enabled != VARIANT_FALSE ? 1 : 0;
    }
    return hr;
}

HRESULT WindowsFirewallAppIsEnabled(INetFwProfile* profile, const WCHAR* processImageFileName,
                                    int* enabled) {
    if (!profile || !enabled) return E_POINTER;
    *enabled = 0;
    ComRef<INetFwAuthorizedApplications> apps;
    HRESULT hr = profile->get_AuthorizedApplications(apps.out());
    if (FAILED(hr)) {
        ShowFailure("get_AuthorizedApplications failed: 0x%08lx\n", hr);
        return hr;
    }
    Bstr path(processImageFileName);
    if (!path.get()) {
        ShowFailure("SysAllocString failed: 0x%08lx\n", E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    ComRef<INetFwAuthorizedApplication> app;
    if (FAILED(apps->Item(path.get(), app.out()))) return S_OK;  // not listed
    VARIANT_BOOL appEnabled = VARIANT_FALSE;
    hr = app->get_Enabled(&appEnabled);
    if (FAILED(hr)) {
        ShowFailure("get_Enabled failed: 0x%08lx\n", hr);
    } else {
        *enabled = appEnabled != VARIANT_FALSE ? 1 : 0;
    }
    return hr;
}

HRESULT WindowsFirewallAuthorizeApp(INetFwProfile* profile, const WCHAR* processImageFileName,
                                    const WCHAR* name) {
    if (!profile) return E_POINTER;
    int enabled = 0;
    HRESULT hr = WindowsFirewallAppIsEnabled(profile, processImageFileName, &enabled);
    if (FAILED(hr)) {
        ShowFailure("WindowsFirewallAppIsEnabled failed: 0x%08lx\n", hr);
        return hr;
    }
    if (enabled) return hr;  // listed and enabled: nothing to do

    ComRef<INetFwAuthorizedApplications> apps;
    hr = profile->get_AuthorizedApplications(apps.out());
    if (FAILED(hr)) {
        ShowFailure("get_AuthorizedApplications failed: 0x%08lx\n", hr);
        return hr;
    }
    ComRef<INetFwAuthorizedApplication> app;
    hr = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                          IID_INetFwAuthorizedApplication, app.outVoid());
    if (FAILED(hr)) {
        ShowFailure("CoCreateInstance failed: 0x%08lx\n", hr);
        return hr;
    }
    Bstr path(processImageFileName);
    if (!path.get()) {
        ShowFailure("SysAllocString failed: 0x%08lx\n", E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    hr = app->put_ProcessImageFileName(path.get());
    if (FAILED(hr)) {
        ShowFailure("put_ProcessImageFileName failed: 0x%08lx\n", hr);
        return hr;
    }
    // An empty name is refused as a failed allocation would be.
    Bstr appName(name);
    if (SysStringLen(appName.get()) == 0) {
        ShowFailure("SysAllocString failed: 0x%08lx\n", E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    hr = app->put_Name(appName.get());
    if (FAILED(hr)) {
        ShowFailure("put_Name failed: 0x%08lx\n", hr);
        return hr;
    }
    // The new entry keeps the state that a new object has: enabled.
    hr = apps->Add(app.get());
    if (FAILED(hr)) ShowFailure("Add failed: 0x%08lx\n", hr);
    return hr;
}

HRESULT WindowsFirewallRemoveApp(INetFwProfile* profile, const WCHAR* processImageFileName) {
    if (!profile) return E_POINTER;
    ComRef<INetFwAuthorizedApplications> apps;
    HRESULT hr = profile->get_AuthorizedApplications(apps.out());
    if (FAILED(hr)) return hr;
    Bstr path(processImageFileName);
    if (!path.get()) return E_OUTOFMEMORY;
    ComRef<INetFwAuthorizedApplication> listed;
    if (FAILED(apps->Item(path.get(), listed.out()))) return S_OK;  // not listed
    return apps->Remove(path.get());
}

HRESULT FirewallAppIsEnabled(INetFwProfile* profile, const std::string& path, int* enabled) {
    return WindowsFirewallAppIsEnabled(profile, Wide(path).c_str(), enabled);
}

HRESULT FirewallAuthorizeApp(INetFwProfile* profile, const std::string& path,
                             const std::string& name) {
    return WindowsFirewallAuthorizeApp(profile, Wide(path).c_str(), Wide(name).c_str());
}

HRESULT FirewallRemoveApp(INetFwProfile* profile, const std::string& path) {
    return WindowsFirewallRemoveApp(profile, Wide(path).c_str());
}
