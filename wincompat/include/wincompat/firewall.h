// The firewall's COM objects (hnetcfg) and the bits of COM they need:
// result codes, automation strings and booleans, class and interface
// identifiers, CoCreateInstance and reference counting. Product code calls
// them as it would on Windows; behind them is the firewall store of the
// machine database (a profile that may be unavailable, an on/off state and
// the authorized programs).
//
// Where this differs from Windows, on purpose:
// - There is no apartment: CoCreateInstance needs no CoInitialize first.
//   Objects may be used from any thread; each call is one transaction.
// - The interfaces derive from IUnknown alone (no IDispatch), and carry the
//   members that the firewall authorization uses, plus their natural pairs.
// - An unavailable firewall (`wincompat firewall unavailable`) looks like a
//   Windows without the firewall's classes: CoCreateInstance of either class
//   fails with REGDB_E_CLASSNOTREG. Objects obtained before the firewall went
//   away fail every call that reaches the store with
//   HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), as a proxy whose server
//   went away does.
// - Image paths are Linux paths: they must be absolute ("/...") and compare
//   byte for byte after conversion to UTF-8. Windows compares them without
//   regard to letter case, but "/opt/A" and "/opt/a" are two files here.
// - Writing to the store (Add, put_FirewallEnabled, the put_ members of a
//   listed entry) needs the administrator (effective user id 0); others get
//   E_ACCESSDENIED. An object made by CoCreateInstance is the caller's own
//   until it is added, so anyone may set its properties.
#pragma once

#include "wincompat/hresult.h"
#include "wincompat/types.h"

// Class contexts: only in-process servers exist here.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Automation strings: UTF-16, length-prefixed, zero-terminated; a null BSTR
// is an empty string.
typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;
typedef const OLECHAR* LPCOLESTR;

// Null when `text` is null or memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// `length` characters of `text` (or zeros when `text` is null), terminated.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
// The length in characters without the terminator; 0 for a null BSTR.
UINT SysStringLen(BSTR text);

// Automation booleans: any value other than VARIANT_FALSE counts as true.
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Class and interface identifiers.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

bool IsEqualGUID(REFIID a, REFIID b);
inline bool operator==(const GUID& a, const GUID& b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !IsEqualGUID(a, b);
}

#define STDMETHODCALLTYPE

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    ~IUnknown() = default;  // objects go through Release
};
typedef IUnknown* LPUNKNOWN;

struct INetFwAuthorizedApplication;
struct INetFwAuthorizedApplications;
struct INetFwProfile;
struct INetFwPolicy;
struct INetFwMgr;

// A program on the list. One made by CoCreateInstance starts enabled, with
// no name and no image path; one handed out by Item is the listed entry
// itself, and its put_ members change the list.
struct INetFwAuthorizedApplication : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
    // A null or empty name is refused with E_INVALIDARG.
    virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR* imageFileName) = 0;
    // Anything but an absolute path in well-formed UTF-16 is refused with
    // E_INVALIDARG. For a listed entry, a path that another entry has gives
    // HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS).
    virtual HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR imageFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) = 0;

  protected:
    ~INetFwAuthorizedApplication() = default;
};

// The authorized programs of a profile.
struct INetFwAuthorizedApplications : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* count) = 0;
    // Puts the program on the list, or overwrites the entry with its path
    // (name and enabled state). E_INVALIDARG when it has no path or no name.
    virtual HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) = 0;
    // Takes the program with this image path off the list;
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when it is not listed.
    virtual HRESULT STDMETHODCALLTYPE Remove(BSTR imageFileName) = 0;
    // The entry for the image path; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
    // when the program is not listed.
    virtual HRESULT STDMETHODCALLTYPE Item(BSTR imageFileName,
                                           INetFwAuthorizedApplication** app) = 0;

  protected:
    ~INetFwAuthorizedApplications() = default;
};

struct INetFwProfile : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_AuthorizedApplications(INetFwAuthorizedApplications** apps) = 0;

  protected:
    ~INetFwProfile() = default;
};

struct INetFwPolicy : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) = 0;

  protected:
    ~INetFwPolicy() = default;
};

struct INetFwMgr : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** localPolicy) = 0;

  protected:
    ~INetFwMgr() = default;
};

extern const IID IID_IUnknown;
extern const CLSID CLSID_NetFwMgr;                    // {304CE942-6E39-40D8-943A-B913C40C9CD4}
extern const IID IID_INetFwMgr;                       // {F7898AF5-CAC4-4632-A2EC-DA06E5111AF2}
extern const IID IID_INetFwPolicy;                    // {D46D2478-9AC9-4008-9DC7-5563CE5536CC}
extern const IID IID_INetFwProfile;                   // {174A0DDA-E9F9-449D-993B-21AB667CA456}
extern const IID IID_INetFwAuthorizedApplications;    // {644EFD52-CCF9-486C-97A2-39F352570B30}
extern const CLSID CLSID_NetFwAuthorizedApplication;  // {EC9846B3-2762-4A6B-A214-6ACB603462D2}
extern const IID IID_INetFwAuthorizedApplication;     // {B5E64FFA-C2C5-444E-A301-FB5E00018050}

// Makes an object of `classId` and hands out its `interfaceId` with one
// reference. Classes: CLSID_NetFwMgr and CLSID_NetFwAuthorizedApplication,
// in-process only. Results: E_POINTER (null `object`), CLASS_E_NOAGGREGATION
// (an outer object), REGDB_E_CLASSNOTREG (another class, no in-process
// context, or the firewall unavailable), E_NOINTERFACE, or a store failure
// as HRESULT_FROM_WIN32 of its Windows error. `*object` is null on failure.
HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD classContext, REFIID interfaceId,
                         void** object);
