// The one mark for what the shared library exports. The library is built with hidden
// visibility; only declarations carrying TARN_EXPORT are part of its binary interface.
#pragma once

#define TARN_EXPORT __attribute__((visibility("default")))

// What the project's own tools and Python module use beyond the interface (tree lookups, the
// result-code table, a visible track's index in the file). It is exported in the version
// node TARNMETADATARETRIEVER_PRIVATE of cmake/tarnmetadataretriever.map, outside the binary
// interface: it may change in any release, and the tools and the module are built and shipped
// with the library they link and depend on exactly that release.
#define TARN_TOOLS_EXPORT __attribute__((visibility("default")))

// The undefined-behaviour sanitizer checks a downcast against the class's type information, so
// a sanitizer build also exports (in the same private node) the classes the tools downcast to.
#ifdef TARN_SANITIZER_BUILD
#define TARN_TOOLS_DOWNCAST TARN_TOOLS_EXPORT
#else
#define TARN_TOOLS_DOWNCAST
#endif
