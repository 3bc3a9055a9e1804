// The engine-module ABI shared by the program, the five engine modules and the plug-ins.
//
// Only plain values, interface pointers and NUL-terminated strings cross a module boundary;
// results are booleans or numbers and no exception ever leaves a module. Every object is
// reference-counted: it is made with a count of one and destroys itself on the Release that
// reaches zero.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__GNUC__)
#define QOR_EXPORT __attribute__((visibility("default")))
#else
#define QOR_EXPORT
#endif

namespace Qor {

// A 16-byte identifier with the layout of a Windows GUID, compared byte for byte.
struct QorGUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(QorGUID) == 16);

inline bool operator==(const QorGUID& a, const QorGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool IsSameGUID(const QorGUID* a, const QorGUID& b) { return a != nullptr && *a == b; }

// Base of every module and plug-in interface. Interfaces declare no destructor of their own:
// each implementing class ends its virtual slots with its deleting destructor, which Release calls.
class IQorInterface {
public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual int32_t GetRefCount() = 0;

protected:
  ~IQorInterface() = default;
};

// The reference counting that every module class shares. The count is a plain integer:
// an object is referenced and released from one thread at a time.
template <class Interface>
class CQorObject : public Interface {
public:
  int32_t AddRef() override { return ++m_refCount; }
  int32_t Release() override {
    if (m_refCount == 1) {
      delete this;
      return 0;
    }
    return --m_refCount;
  }
  int32_t GetRefCount() override { return m_refCount; }
  virtual ~CQorObject() = default;

protected:
  CQorObject() = default;
  CQorObject(const CQorObject&) = delete;
  CQorObject& operator=(const CQorObject&) = delete;

private:
  int32_t m_refCount = 1;
};

// Identifiers share one pattern and differ in their first word, allocated by area so that no
// two are equal: 0x51A0F001 the module root, 0x51A0F01x the standard module, 0x51A0F02x the
// Direct3D module, 0x51A0F03x the DirectSound module, 0x51A0F04x the input module,
// 0x51A0F05x the Windows module, 0x51A0F06x plug-ins and outside modules.
#define QOR_IID(first)                                                          \
  ::Qor::QorGUID {                                                              \
    (first), 0x6800, 0x4D6F, { 0x86, 0x0B, 0x51, 0x6F, 0x72, 0x4D, 0x6F, 0x64 } \
  }

// The common identifier that selects a module's root object in CreateObject.
inline constexpr QorGUID IID_QorModule = QOR_IID(0x51A0F001);

// Signatures of the two exports of every engine module.
using CreateObjectFunc = IQorInterface* (*)(const QorGUID* id);
using GetDLLVersionFunc = void (*)(char* buffer);

// The version text every module writes ("6.8.0.0" and its NUL: 8 bytes).
inline constexpr char kModuleVersion[] = "6.8.0.0";

}  // namespace Qor

// Defines the two exports of an engine module whose root object is ModuleClass (a class of
// namespace Qor): CreateObject makes a root object for IID_QorModule and nothing else (null when
// out of memory); GetDLLVersion writes the version text and its NUL (8 bytes) and leaves the rest
// of the caller's buffer untouched. Used once per module, in its ModuleExports.cpp.
#define QOR_MODULE_EXPORTS(ModuleClass)                                                          \
  extern "C" QOR_EXPORT Qor::IQorInterface* CreateObject(const Qor::QorGUID* id) {               \
    if (!Qor::IsSameGUID(id, Qor::IID_QorModule)) return nullptr;                                \
    return new (std::nothrow) Qor::ModuleClass();                                                \
  }                                                                                              \
  extern "C" QOR_EXPORT void GetDLLVersion(char* buffer) {                                       \
    if (buffer != nullptr) std::memcpy(buffer, Qor::kModuleVersion, sizeof Qor::kModuleVersion); \
  }
