// The two sequences: straight runs of the named stages from the start of the process to its end.
// Nothing but the entry points calls them.
#pragma once

// Runs the whole installation; never returns.
[[noreturn]] void RunSetup();
// Runs the removal (/U) instead, once the options have been read; never returns.
[[noreturn]] void RunUninstall();
