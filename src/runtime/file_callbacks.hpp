// The per-source-file copy of the host callbacks.
#pragma once

#include "runtime/host_callbacks.hpp"

#include <string>

// Every source file that talks to the host keeps its own copy of the callbacks, written by that
// file's exports and simulation objects, and its own report_error bound to it. This header only
// declares the copy (internal to each source file); each source file that includes it defines
// its copy once, near its includes:
//
//   namespace {
//   HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
//   }  // namespace
//
// A source file that includes this header without that definition does not link.
namespace {
extern HostCallbacks file_callbacks;

[[maybe_unused]] void report_error(const std::string& message) { report_error_to(file_callbacks, message); }
}  // namespace
