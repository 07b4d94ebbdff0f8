#pragma once

// The IUnknown part of the COM objects the shell hands to WebView2: the interfaces it answers
// for, a reference count, and deletion with the last reference.

#include <windows.h>

#include <atomic>

namespace quorlet::app {

template <class First, class... More>
class ComObject : public First, public More... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = iid == __uuidof(IUnknown) ? static_cast<First*>(this) : find<First, More...>(iid);
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  template <class Interface, class... Rest>
  void* find(REFIID iid) {
    if (iid == __uuidof(Interface)) return static_cast<Interface*>(this);
    if constexpr (sizeof...(Rest) > 0) {
      return find<Rest...>(iid);
    } else {
      return nullptr;
    }
  }

  std::atomic<ULONG> references_{1};
};

}  // namespace quorlet::app
