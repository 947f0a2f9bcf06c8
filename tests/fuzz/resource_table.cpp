// The payload resources of a fuzz target: a table that the target fills from its input, where a
// native installer has the one that payload-pack wrote (embedded.h). The posix layer only reads
// the table, so it is defined here as a writable one of the same layout; targets that do not
// read resources leave it empty.

#include "resource_table.h"

EmbeddedResource EmbeddedResources[fuzz::MaxResources];
unsigned EmbeddedResourceCount = 0;
