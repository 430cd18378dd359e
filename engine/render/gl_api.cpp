/*
 * Holds the renderer's OpenGL function pointers, null until Load looks up each one by its "gl"
 * name in list order.
 */
#include "engine/render/gl_api.h"

namespace gh::render::gl {

#define GH_GL_DEFINE(type, name) type name = nullptr;
GH_GL_FUNCTIONS(GH_GL_DEFINE)
#undef GH_GL_DEFINE

bool Load(void* (*getProc)(const char*), const char** missing) {
// Pointers fetched before a missing one stay set; a null missing only loses the name.
#define GH_GL_FETCH(type, name)                                        \
    name = reinterpret_cast<type>(getProc("gl" #name));                \
    if (!name) {                                                       \
        if (missing) *missing = "gl" #name;                            \
        return false;                                                  \
    }
    GH_GL_FUNCTIONS(GH_GL_FETCH)
#undef GH_GL_FETCH
    return true;
}

}  // namespace gh::render::gl
