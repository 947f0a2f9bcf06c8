// Implements the resources of platform.h for the posix backend: the table that payload-pack
// linked into the executable (embedded.h), and the handing back of a locked resource's pages once
// they have been written out to a file.

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/posix/embedded.h"
#include "platform/posix/posix.h"

namespace {

// The locked resource block, and the part of it written out since its pages were last handed
// back.
const unsigned char* LockedBegin = nullptr;
const unsigned char* LockedEnd = nullptr;
const unsigned char* WrittenBegin = nullptr;
const unsigned char* WrittenEnd = nullptr;
// Pages written out are handed back this many bytes at a time: a call for each chunk would cost
// more than the chunk's write.
constexpr size_t kForgetBatch = 256 << 10;

// Hands back the memory of the whole pages that lie inside [begin, end) of a locked resource: they
// are read again from the program file when they are used again.
void ForgetResourcePages(const unsigned char* begin, const unsigned char* end) {
  // Only whole pages: the bytes around them may belong to other data of the program. The pages are
  // read-only and never written, so the program file holds them as they were.
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Notes the bytes of the resource block that is locked now (null: none), handing back the pages
// of the one locked before.
void NoteLockedResource(const void* data, size_t size) {
  if (LockedBegin != nullptr) ForgetResourcePages(LockedBegin, LockedEnd);
  LockedBegin = static_cast<const unsigned char*>(data);
  LockedEnd = LockedBegin == nullptr ? nullptr : LockedBegin + size;
  WrittenBegin = WrittenEnd = LockedBegin;
}

}  // namespace

void posix::NoteWrittenOut(const void* data, size_t length) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (LockedBegin == nullptr || bytes < LockedBegin || bytes + length > LockedEnd) return;
  if (bytes != WrittenEnd) WrittenBegin = bytes;
  WrittenEnd = bytes + length;
  if (static_cast<size_t>(WrittenEnd - WrittenBegin) >= kForgetBatch) {
    ForgetResourcePages(WrittenBegin, WrittenEnd);
    WrittenBegin = WrittenEnd;
  }
}

// A resource handle and a loaded block are both the table entry; nothing is loaded or freed.

SysResource SysFindResource(const char* name) {
  if (posix::Inject("FindResource") != posix::Fault::None) return nullptr;
  posix::Trace("FindResource %s", name);
  for (unsigned i = 0; i < EmbeddedResourceCount; ++i) {
    if (posix::SameName(EmbeddedResources[i].Name, name)) {
      return reinterpret_cast<SysResource>(const_cast<EmbeddedResource*>(&EmbeddedResources[i]));
    }
  }
  posix::Fail(SysErrorResourceNameNotFound);
  return nullptr;
}

const void* SysLoadResource(SysResource resource) {
  if (posix::Inject("LoadResource") != posix::Fault::None) return nullptr;
  if (resource == nullptr) return nullptr;
  posix::Trace("LoadResource %s", reinterpret_cast<const EmbeddedResource*>(resource)->Name);
  return resource;
}

const void* SysLockResource(const void* block) {
  if (posix::Inject("LockResource") != posix::Fault::None) return nullptr;
  if (block == nullptr) return nullptr;
  const EmbeddedResource* resource = static_cast<const EmbeddedResource*>(block);
  NoteLockedResource(resource->Data, resource->Size);
  return resource->Data;
}

uint32_t SysSizeofResource(SysResource resource) {
  if (posix::Inject("SizeofResource") != posix::Fault::None) return 0;
  return resource == nullptr ? 0 : reinterpret_cast<const EmbeddedResource*>(resource)->Size;
}

void SysFreeResource(const void* block) {
  if (block == nullptr) return;
  posix::Trace("FreeResource %s", static_cast<const EmbeddedResource*>(block)->Name);
  NoteLockedResource(nullptr, 0);
}
