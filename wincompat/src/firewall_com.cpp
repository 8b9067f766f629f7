// The firewall's COM objects over the firewall store, CoCreateInstance for
// their two creatable classes, and the faults that tests can set.
//
// Divisions: identifiers and faults; text and store helpers; the reference
// counting base; the objects from the authorized application up to the
// manager; CoCreateInstance.
//
// The objects keep no copy of the store: each call that reaches it is one
// transaction, so two processes see each other's changes at once. Only an
// authorized-application object made by CoCreateInstance holds its own
// properties, until it is added.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "database.h"
#include "firewall_store.h"
#include "wincompat/errors.h"
#include "wincompat/files.h"

const CLSID CLSID_NetFwMgr = {
    0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
const IID IID_INetFwMgr = {
    0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
const IID IID_INetFwPolicy = {
    0xD46D2478, 0x9AC9, 0x4008, {0x9D, 0xC7, 0x55, 0x63, 0xCE, 0x55, 0x36, 0xCC}};
const IID IID_INetFwProfile = {
    0x174A0DDA, 0xE9F9, 0x449D, {0x99, 0x3B, 0x21, 0xAB, 0x66, 0x7C, 0xA4, 0x56}};
const IID IID_INetFwAuthorizedApplications = {
    0x644EFD52, 0xCCF9, 0x486C, {0x97, 0xA2, 0x39, 0xF3, 0x52, 0x57, 0x0B, 0x30}};
const CLSID CLSID_NetFwAuthorizedApplication = {
    0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
const IID IID_INetFwAuthorizedApplication = {
    0xB5E64FFA, 0xC2C5, 0x444E, {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};

namespace wincompat {
namespace {

// ---- Faults set by tests -------------------------------------------------

constexpr size_t kFaultSlots = static_cast<size_t>(FirewallCall::Remove) + 1;
std::atomic<HRESULT> faults[kFaultSlots];

HRESULT Injected(FirewallCall call) {
    return faults[static_cast<size_t>(call)].load(std::memory_order_relaxed);
}

// ---- Text and store helpers ------------------------------------------------

// The UTF-8 form of an automation string. False when the text holds a zero
// or an unpaired surrogate: neither can name a file or be stored. The
// thread's last error is left as it was.
bool Utf8Of(BSTR text, std::string* out) {
    out->clear();
    const UINT length = SysStringLen(text);
    if (length == 0) return true;
    if (std::char_traits<OLECHAR>::find(text, length, u'\0')) return false;
    const DWORD savedError = GetLastError();
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                         static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size > 0) {
        out->resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length),
                            out->data(), size, nullptr, nullptr);
    }
    SetLastError(savedError);
    return size > 0;
}

// A new automation string of UTF-8 text from the store.
HRESULT BstrOf(const std::string& text, BSTR* out) {
    const DWORD savedError = GetLastError();
    const int length = text.empty()
                           ? 0
                           : MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                                 static_cast<int>(text.size()), nullptr, 0);
    BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (made && length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), made, length);
    }
    SetLastError(savedError);
    if (!made) return E_OUTOFMEMORY;
    *out = made;
    return S_OK;
}

bool IsImagePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// Runs `work` as one transaction on a firewall that is there. A write needs
// the administrator. A firewall that went away after the object was handed
// out answers as a server that is gone.
HRESULT StoreCall(bool write, const std::function<DWORD(sqlite3*)>& work) {
    if (write && geteuid() != 0) return E_ACCESSDENIED;
    const DWORD error = RunTransaction(write, [&](sqlite3* db) {
        bool available = true, enabled = true;
        DWORD failed = ReadFirewallProfile(db, &available, &enabled);
        if (failed) return failed;
        if (!available) return static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE);
        return work(db);
    });
    return HRESULT_FROM_WIN32(error);
}

DWORD NoWork(sqlite3*) {
    return ERROR_SUCCESS;
}

// Hands out a new `Object` once the store has answered: the shape of every
// member that leads from one object to the next.
template <class Object, class Interface>
HRESULT HandOut(FirewallCall call, Interface** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT injected = Injected(call)) return injected;
    HRESULT hr = StoreCall(false, NoWork);
    if (FAILED(hr)) return hr;
    *out = new (std::nothrow) Object;
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- Reference counting ----------------------------------------------------

// One COM object: a reference count that starts at 1 for its creator, and
// QueryInterface for IUnknown and its one interface.
template <class Interface, const IID& kInterfaceId>
class ComObject : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == kInterfaceId) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual ~ComObject() = default;

  private:
    std::atomic<ULONG> references_{1};
};

// ---- The objects -----------------------------------------------------------

// A program: either detached (made by CoCreateInstance; its properties are
// its own) or listed (handed out by Item; its properties are the store's
// entry for `imagePath_`).
class AuthorizedApplication final
    : public ComObject<INetFwAuthorizedApplication, IID_INetFwAuthorizedApplication> {
  public:
    AuthorizedApplication() = default;  // detached, enabled, no name, no path
    explicit AuthorizedApplication(std::string listedPath)
        : listed_(true), imagePath_(std::move(listedPath)) {}

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        FirewallProgram program;
        HRESULT hr = Read(&program);
        return FAILED(hr) ? hr : BstrOf(program.name, name);
    }

    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
        if (HRESULT injected = Injected(FirewallCall::PutName)) return injected;
        std::string text;
        if (!Utf8Of(name, &text) || text.empty()) return E_INVALIDARG;
        if (!listed_) {
            name_ = std::move(text);
            return S_OK;
        }
        return StoreCall(true,
                         [&](sqlite3* db) { return SetFirewallProgramName(db, imagePath_, text); });
    }

    HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR* imageFileName) override {
        if (!imageFileName) return E_POINTER;
        *imageFileName = nullptr;
        FirewallProgram program;
        HRESULT hr = Read(&program);
        return FAILED(hr) ? hr : BstrOf(program.imagePath, imageFileName);
    }

    HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR imageFileName) override {
        if (HRESULT injected = Injected(FirewallCall::PutProcessImageFileName)) return injected;
        std::string path;
        if (!Utf8Of(imageFileName, &path) || !IsImagePath(path)) return E_INVALIDARG;
        if (!listed_) {
            imagePath_ = std::move(path);
            return S_OK;
        }
        HRESULT hr = StoreCall(
            true, [&](sqlite3* db) { return SetFirewallProgramPath(db, imagePath_, path); });
        if (SUCCEEDED(hr)) imagePath_ = std::move(path);
        return hr;
    }

    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
        if (HRESULT injected = Injected(FirewallCall::GetEnabled)) return injected;
        if (!enabled) return E_POINTER;
        FirewallProgram program;
        HRESULT hr = Read(&program);
        if (SUCCEEDED(hr)) *enabled = program.enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
        const bool on = enabled != VARIANT_FALSE;
        if (!listed_) {
            enabled_ = on;
            return S_OK;
        }
        return StoreCall(
            true, [&](sqlite3* db) { return SetFirewallProgramEnabled(db, imagePath_, on); });
    }

  private:
    // The properties as they are now: the object's own, or the entry's.
    HRESULT Read(FirewallProgram* program) {
        if (!listed_) {
            *program = {imagePath_, name_, enabled_};
            return S_OK;
        }
        return StoreCall(false,
                         [&](sqlite3* db) { return FindFirewallProgram(db, imagePath_, program); });
    }

    const bool listed_ = false;
    std::string imagePath_;  // UTF-8; empty until set on a detached object
    std::string name_;       // detached only
    bool enabled_ = true;    // detached only: a new object starts enabled
};

class AuthorizedApplications final
    : public ComObject<INetFwAuthorizedApplications, IID_INetFwAuthorizedApplications> {
  public:
    HRESULT STDMETHODCALLTYPE get_Count(long* count) override {
        if (!count) return E_POINTER;
        return StoreCall(false, [&](sqlite3* db) { return CountFirewallPrograms(db, count); });
    }

    HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) override {
        if (HRESULT injected = Injected(FirewallCall::Add)) return injected;
        if (!app) return E_POINTER;
        FirewallProgram program;
        BSTR path = nullptr, name = nullptr;
        VARIANT_BOOL enabled = VARIANT_FALSE;
        HRESULT hr = app->get_ProcessImageFileName(&path);
        if (SUCCEEDED(hr)) hr = app->get_Name(&name);
        if (SUCCEEDED(hr)) hr = app->get_Enabled(&enabled);
        if (SUCCEEDED(hr) &&
            (!Utf8Of(path, &program.imagePath) || !IsImagePath(program.imagePath) ||
             !Utf8Of(name, &program.name) || program.name.empty())) {
            hr = E_INVALIDARG;
        }
        SysFreeString(path);
        SysFreeString(name);
        if (FAILED(hr)) return hr;
        program.enabled = enabled != VARIANT_FALSE;
        return StoreCall(true, [&](sqlite3* db) { return PutFirewallProgram(db, program); });
    }

    HRESULT STDMETHODCALLTYPE Remove(BSTR imageFileName) override {
        if (HRESULT injected = Injected(FirewallCall::Remove)) return injected;
        std::string path;
        if (!Utf8Of(imageFileName, &path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return StoreCall(true, [&](sqlite3* db) { return RemoveFirewallProgram(db, path); });
    }

    HRESULT STDMETHODCALLTYPE Item(BSTR imageFileName, INetFwAuthorizedApplication** app) override {
        if (!app) return E_POINTER;
        *app = nullptr;
        if (HRESULT injected = Injected(FirewallCall::Item)) return injected;
        std::string path;
        // A text that cannot be a stored path names no entry.
        if (!Utf8Of(imageFileName, &path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        FirewallProgram program;
        HRESULT hr =
            StoreCall(false, [&](sqlite3* db) { return FindFirewallProgram(db, path, &program); });
        if (FAILED(hr)) return hr;
        *app = new (std::nothrow) AuthorizedApplication(std::move(path));
        return *app ? S_OK : E_OUTOFMEMORY;
    }
};

class Profile final : public ComObject<INetFwProfile, IID_INetFwProfile> {
  public:
    HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) override {
        if (!enabled) return E_POINTER;
        if (HRESULT injected = Injected(FirewallCall::GetFirewallEnabled)) return injected;
        bool available = true, on = true;
        HRESULT hr =
            StoreCall(false, [&](sqlite3* db) { return ReadFirewallProfile(db, &available, &on); });
        if (SUCCEEDED(hr)) *enabled = on ? VARIANT_TRUE : VARIANT_FALSE;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL enabled) override {
        return StoreCall(
            true, [&](sqlite3* db) { return WriteFirewallEnabled(db, enabled != VARIANT_FALSE); });
    }

    HRESULT STDMETHODCALLTYPE
    get_AuthorizedApplications(INetFwAuthorizedApplications** apps) override {
        return HandOut<AuthorizedApplications>(FirewallCall::GetAuthorizedApplications, apps);
    }
};

class Policy final : public ComObject<INetFwPolicy, IID_INetFwPolicy> {
  public:
    HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override {
        return HandOut<Profile>(FirewallCall::GetCurrentProfile, profile);
    }
};

class Manager final : public ComObject<INetFwMgr, IID_INetFwMgr> {
  public:
    HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** localPolicy) override {
        return HandOut<Policy>(FirewallCall::GetLocalPolicy, localPolicy);
    }
};

}  // namespace

void SetFirewallFault(FirewallCall call, HRESULT result) {
    faults[static_cast<size_t>(call)].store(result, std::memory_order_relaxed);
}

void ClearFirewallFaults() {
    for (auto& fault : faults) fault.store(S_OK, std::memory_order_relaxed);
}

}  // namespace wincompat

// ---- CoCreateInstance --------------------------------------------------------

HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD classContext, REFIID interfaceId,
                         void** object) {
    using namespace wincompat;
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const bool manager = classId == CLSID_NetFwMgr;
    if (!(classContext & CLSCTX_INPROC_SERVER) ||
        (!manager && classId != CLSID_NetFwAuthorizedApplication)) {
        return REGDB_E_CLASSNOTREG;
    }
    if (HRESULT injected = Injected(manager ? FirewallCall::CreateManager
                                            : FirewallCall::CreateAuthorizedApplication)) {
        return injected;
    }
    // An unavailable firewall is one whose classes are not registered.
    bool available = true, enabled = true;
    const DWORD error = RunTransaction(
        false, [&](sqlite3* db) { return ReadFirewallProfile(db, &available, &enabled); });
    if (error) return HRESULT_FROM_WIN32(error);
    if (!available) return REGDB_E_CLASSNOTREG;
    IUnknown* made = manager ? static_cast<IUnknown*>(new (std::nothrow) Manager)
                             : static_cast<IUnknown*>(new (std::nothrow) AuthorizedApplication);
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->QueryInterface(interfaceId, object);
    made->Release();
    return hr;
}
