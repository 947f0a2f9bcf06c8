// The writable payload table of the fuzz targets (resource_table.cpp).
#pragma once

// The layout of embedded.h's table, which this one stands in for.
struct EmbeddedResource {
  const char* Name;
  const unsigned char* Data;
  unsigned Size;
};

namespace fuzz {
constexpr unsigned MaxResources = 64;
}

extern EmbeddedResource EmbeddedResources[fuzz::MaxResources];
extern unsigned EmbeddedResourceCount;
