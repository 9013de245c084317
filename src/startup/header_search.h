// The self-extractor header's magic bytes and the search for them, shared by
// the stub (which checks its own file) and the tools that read an image.
#ifndef SFX_STARTUP_HEADER_SEARCH_H
#define SFX_STARTUP_HEADER_SEARCH_H

#include <stddef.h>
#include <string.h>

#include "startup/sfx_header.h"

// "KVX" 01 "sfx" 02. The stub spells them once, as its header's initialiser,
// and takes them from there, so that its image holds them only where the
// header stands; the tools build their own copy from this list.
#define SFX_MAGIC_INITIALIZER \
  { 'K', 'V', 'X', 1, 's', 'f', 'x', 2 }

// The first position at or behind `from` where the SFX_MAGIC_SIZE bytes of
// `magic` stand wholly inside data[0, limit), or `limit` when there is none.
inline size_t FindHeaderMagic(const unsigned char* data, size_t limit, const unsigned char* magic,
                              size_t from = 0) {
  for (size_t position = from; limit >= SFX_MAGIC_SIZE && position <= limit - SFX_MAGIC_SIZE;
       ++position) {
    if (data[position] == magic[0] && memcmp(data + position, magic, SFX_MAGIC_SIZE) == 0)
      return position;
  }
  return limit;
}

#endif
