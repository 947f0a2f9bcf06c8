// Implements the resources of platform.h for the posix backend: the table that payload-pack
// linked into the executable (embedded.h).

#include <cstdint>

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include "platform/posix/embedded.h"
#include "platform/posix/posix.h"

// A resource handle and a loaded block are both the table entry; nothing is loaded or freed.

SysResource SysFindResource(const char* name) {
  posix::Trace("FindResource %s", name);
  for (unsigned i = 0; i < EmbeddedResourceCount; ++i) {
    if (posix::SameName(EmbeddedResources[i].Name, name)) {
      return reinterpret_cast<SysResource>(const_cast<EmbeddedResource*>(&EmbeddedResources[i]));
    }
  }
  return nullptr;
}

const void* SysLoadResource(SysResource resource) {
  if (resource == nullptr) return nullptr;
  posix::Trace("LoadResource %s", reinterpret_cast<const EmbeddedResource*>(resource)->Name);
  return resource;
}

const void* SysLockResource(const void* block) {
  return block == nullptr ? nullptr : static_cast<const EmbeddedResource*>(block)->Data;
}

uint32_t SysSizeofResource(SysResource resource) {
  return resource == nullptr ? 0 : reinterpret_cast<const EmbeddedResource*>(resource)->Size;
}

void SysFreeResource(const void* block) {
  if (block != nullptr) posix::Trace("FreeResource %s", static_cast<const EmbeddedResource*>(block)->Name);
}

namespace {

// Where the resources' bytes lie in the program file: the span of memory that holds them all and
// the file offset of its first byte. Found once; `File` stays -1 when they cannot be read there.
struct ResourceSpan {
  uintptr_t Begin = 0;
  uintptr_t End = 0;
  off_t Offset = 0;
  int File = -1;
};

// Looks for the read-only loaded segment of the program (the first object dl_iterate_phdr
// reports) that holds the whole span; only such a segment is certain to match the file byte for
// byte.
int FindSegment(struct dl_phdr_info* info, size_t, void* context) {
  ResourceSpan* span = static_cast<ResourceSpan*>(context);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0 && span->Begin >= start &&
        span->End <= start + segment.p_filesz) {
      span->Offset = static_cast<off_t>(segment.p_offset + (span->Begin - start));
      span->File = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
      break;
    }
  }
  return 1;  // the program itself comes first; its libraries do not hold resources
}

const ResourceSpan& Span() {
  static const ResourceSpan span = [] {
    ResourceSpan found;
    for (unsigned i = 0; i < EmbeddedResourceCount; ++i) {
      const uintptr_t begin = reinterpret_cast<uintptr_t>(EmbeddedResources[i].Data);
      const uintptr_t end = begin + EmbeddedResources[i].Size;
      if (found.Begin == 0 || begin < found.Begin) found.Begin = begin;
      if (end > found.End) found.End = end;
    }
    if (found.Begin != 0) ::dl_iterate_phdr(FindSegment, &found);
    return found;
  }();
  return span;
}

}  // namespace

bool posix::ResourceInProgramFile(const void* data, size_t length, int* file, off_t* offset) {
  const ResourceSpan& span = Span();
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  if (span.File < 0 || begin < span.Begin || begin > span.End || length > span.End - begin) return false;
  *file = span.File;
  *offset = span.Offset + static_cast<off_t>(begin - span.Begin);
  return true;
}
