// The version query that every game-side client library exports. A game (or a
// test) loads the library and asks it which component and release it is.
#pragma once

// A seam header of its own: a game builds against this file alone, without
// the project's platform headers, so the export mark that each system's
// compiler wants is chosen here.
#if defined(_WIN32)
#define TG_COMPONENT_EXPORT __declspec(dllexport)
#else
#define TG_COMPONENT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Stores the release in *major and *minor (either may be null) and returns a
// text naming the component and its release, for example
// "tgcl.dll 0.992 (Tessaguard game client)". The text lives as long as the
// library stays loaded.
TG_COMPONENT_EXPORT const char* TessaguardComponentVersion(int* major, int* minor);

// The symbol name to look up after loading a client library.
#define TESSAGUARD_COMPONENT_VERSION_SYMBOL "TessaguardComponentVersion"
typedef const char* (*TessaguardComponentVersionFunction)(int* major, int* minor);
}
