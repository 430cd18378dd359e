/* stb_impl.c - the implementations of the stb libraries the engine uses, for the web build
 * (the desktop links Debian's libstb, which is built the same way). */
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"
#include "stb_vorbis.h"
