// The memory and string routines of the C library that the system and the
// compiler's own block copies and clears call, for a stub that links no C
// library. Built with -fno-builtin and without loop-pattern
// recognition, so the loops below do not turn back into calls to themselves.
#include <stddef.h>

extern "C" {

// Declared as the C library declares them, as no header of it is included.
void* memcpy(void* dest, const void* src, size_t count);
void* memmove(void* dest, const void* src, size_t count);
void* memset(void* dest, int value, size_t count);
int memcmp(const void* a, const void* b, size_t count);
size_t strlen(const char* s);
char* strcpy(char* dest, const char* src);
char* strcat(char* dest, const char* src);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t count);
char* strchr(const char* s, int c);
char* strrchr(const char* s, int c);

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

char* strcpy(char* dest, const char* src) {
  char* d = dest;
  while ((*d++ = *src++) != 0) {}
  return dest;
}

char* strcat(char* dest, const char* src) {
  strcpy(dest + strlen(dest), src);
  return dest;
}

int strcmp(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  while (*p && *p == *q) ++p, ++q;
  return *p - *q;
}

int strncmp(const char* a, const char* b, size_t count) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (; count; --count, ++p, ++q) {
    if (*p != *q) return *p - *q;
    if (!*p) break;
  }
  return 0;
}

char* strchr(const char* text, int wanted) {
  const char c = static_cast<char>(wanted);
  for (;; ++text) {
    if (*text == c) return const_cast<char*>(text);
    if (!*text) return nullptr;
  }
}

char* strrchr(const char* text, int wanted) {
  const char c = static_cast<char>(wanted);
  const char* last = nullptr;
  for (;; ++text) {
    if (*text == c) last = text;
    if (!*text) return const_cast<char*>(last);
  }
}

}  // extern "C"
