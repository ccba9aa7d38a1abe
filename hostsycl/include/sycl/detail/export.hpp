#pragma once
// Symbols of the runtime library that user code (kernels, the deliverable, tests) links against.
// The project builds with hidden visibility; everything the runtime exports carries this mark so that
// every module of a process shares one instance of the runtime's state and one set of type infos.
#define HOSTSYCL_API __attribute__((visibility("default")))
