// Automation strings (oleaut32: SysAllocString and its kin) and identifier
// comparison (ole32). A BSTR points at UTF-16 text that is zero-terminated
// and preceded by its length in bytes (32 bits), as on Windows, so
// SysStringLen answers without counting and an embedded zero is kept.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "wincompat/firewall.h"

namespace {

using LengthPrefix = uint32_t;

LengthPrefix* PrefixOf(BSTR text) {
    return reinterpret_cast<LengthPrefix*>(text) - 1;
}

}  // namespace

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool IsEqualGUID(REFIID a, REFIID b) {
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The byte count must fit the prefix, with room for the terminator.
    if (length > (UINT_MAX - sizeof(LengthPrefix)) / sizeof(OLECHAR) - 1) return nullptr;
    const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    auto* block =
        static_cast<LengthPrefix*>(malloc(sizeof(LengthPrefix) + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    *block = static_cast<LengthPrefix>(bytes);
    BSTR string = reinterpret_cast<BSTR>(block + 1);
    if (text) {
        memcpy(string, text, bytes);
    } else {
        memset(string, 0, bytes);
    }
    string[length] = 0;
    return string;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    size_t length = 0;
    while (text[length]) ++length;
    if (length > UINT_MAX) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) {
    if (text) free(PrefixOf(text));
}

UINT SysStringLen(BSTR text) {
    return text ? static_cast<UINT>(*PrefixOf(text) / sizeof(OLECHAR)) : 0;
}
