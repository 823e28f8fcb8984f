// Move-only owner of a Win32 handle; every handle the program opens is closed by one of these.
#pragma once
#include "platform/windows_header.h"
#include <bcrypt.h>
#include <winhttp.h>
#include <utility>

namespace platform {

// Traits supply the type, the invalid value and the close call.
template <typename Traits>
class ScopedHandle {
  using T = typename Traits::Type;
  // The empty value differs by handle kind (null or INVALID_HANDLE_VALUE), so it comes from the
  // traits.
  static T Invalid() { return Traits::Invalid(); }


 public:
  ScopedHandle() = default;
  explicit ScopedHandle(T h) : h_(h) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  // Moving leaves the source empty, so only one owner ever closes the handle.
  ScopedHandle(ScopedHandle&& o) noexcept : h_(std::exchange(o.h_, Invalid())) {}
  ScopedHandle& operator=(ScopedHandle&& o) noexcept {
    // Self-move does nothing; otherwise the current handle is closed and the other's taken.
    if (this != &o) reset(std::exchange(o.h_, Invalid()));
    return *this;
  }
  ~ScopedHandle() { reset(); }

  T get() const { return h_; }
  explicit operator bool() const { return h_ != Invalid(); }
  T release() { return std::exchange(h_, Invalid()); }
  // Closes the held handle if any, then takes h; reset() with no argument just closes.
  void reset(T h = Invalid()) {
    if (h_ != Invalid()) Traits::Close(h_);
    h_ = h;
  }
  // For APIs that fill a handle through an out-parameter.
  T* receive() {
    // Closes any previous handle first, so filling it through the pointer leaks nothing.
    reset();
    return &h_;
  }

 private:
  T h_ = Invalid();
};

// Builds a traits struct for one handle kind; CloseCall may be a function or a lambda taking the
// handle.
#define UPD_HANDLE_TRAITS(Name, HandleType, InvalidValue, CloseCall)   \
  struct Name {                                                        \
    using Type = HandleType;                                           \
    static Type Invalid() { return InvalidValue; }                     \
    static void Close(Type h) { CloseCall(h); }                        \
  }

// Plain handles are empty at null, file and search handles at INVALID_HANDLE_VALUE, the value
// CreateFile and FindFirstFile give on failure.
UPD_HANDLE_TRAITS(HandleTraits, HANDLE, nullptr, ::CloseHandle);
UPD_HANDLE_TRAITS(FileHandleTraits, HANDLE, INVALID_HANDLE_VALUE, ::CloseHandle);
UPD_HANDLE_TRAITS(FindHandleTraits, HANDLE, INVALID_HANDLE_VALUE, ::FindClose);
UPD_HANDLE_TRAITS(RegKeyTraits, HKEY, nullptr, ::RegCloseKey);
UPD_HANDLE_TRAITS(InternetTraits, HINTERNET, nullptr, ::WinHttpCloseHandle);
UPD_HANDLE_TRAITS(ModuleTraits, HMODULE, nullptr, ::FreeLibrary);
UPD_HANDLE_TRAITS(GdiObjectTraits, HGDIOBJ, nullptr, ::DeleteObject);
UPD_HANDLE_TRAITS(IconTraits, HICON, nullptr, ::DestroyIcon);
// Closing a CNG provider takes a flags argument, so a lambda passes zero.
UPD_HANDLE_TRAITS(BCryptAlgTraits, BCRYPT_ALG_HANDLE, nullptr, [](BCRYPT_ALG_HANDLE h) { ::BCryptCloseAlgorithmProvider(h, 0); });
UPD_HANDLE_TRAITS(BCryptKeyTraits, BCRYPT_KEY_HANDLE, nullptr, ::BCryptDestroyKey);
UPD_HANDLE_TRAITS(BCryptHashTraits, BCRYPT_HASH_HANDLE, nullptr, ::BCryptDestroyHash);
#undef UPD_HANDLE_TRAITS

using Handle = ScopedHandle<HandleTraits>;
using FileHandle = ScopedHandle<FileHandleTraits>;
using FindHandle = ScopedHandle<FindHandleTraits>;
using RegKey = ScopedHandle<RegKeyTraits>;
using InternetHandle = ScopedHandle<InternetTraits>;
using Module = ScopedHandle<ModuleTraits>;
using GdiObject = ScopedHandle<GdiObjectTraits>;
using Icon = ScopedHandle<IconTraits>;
using BCryptAlg = ScopedHandle<BCryptAlgTraits>;
using BCryptKey = ScopedHandle<BCryptKeyTraits>;
using BCryptHash = ScopedHandle<BCryptHashTraits>;

}  // namespace platform
