// The few run-time routines that the compiler emits calls to on its own
// (block copies and clears of structures and arrays), for a stub that links
// no C library. Built with -fno-builtin and without loop-pattern
// recognition, so the loops below do not turn back into calls to themselves.
#include <stddef.h>

extern "C" {

void* memcpy(void* dest, const void* src, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  while (count--) *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (d <= s || d >= s + count) {
    while (count--) *d++ = *s++;
  } else {
    // Overlap with the source below the destination: copy from the end.
    d += count;
    s += count;
    while (count--) *--d = *--s;
  }
  return dest;
}

void* memset(void* dest, int value, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  while (count--) *d++ = static_cast<unsigned char>(value);
  return dest;
}

int memcmp(const void* a, const void* b, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  for (; count; --count, ++p, ++q) {
    if (*p != *q) return *p - *q;
  }
  return 0;
}

size_t strlen(const char* text) {
  const char* end = text;
  while (*end) ++end;
  return static_cast<size_t>(end - text);
}

}  // extern "C"
