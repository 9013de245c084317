// Text routines of the headless platform: the lstr family, wsprintfA,
// CharNextA under the double-byte code pages, and the OEM (code page 437) to
// ANSI (code page 1252) conversion.
#include <string.h>

#include "platform/headless/headless_api.h"

namespace {

// Lead bytes of the double-byte code pages the system can run under.
bool IsLeadByte(unsigned char c) {
  switch (GetACP()) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}

int FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  // Latin-1 capitals of code page 1252 (except the multiplication sign).
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return c;
}

// Code page 437 bytes 0x80-0xFF in code page 1252. Characters that 1252
// lacks get a close look-alike: Greek letters their Latin counterpart, line
// drawing '|', '-', '=' or '+', shades and blocks '#'.
// clang-format off
const unsigned char OemToAnsi[128] = {
    // 0x80: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    // 0x90: É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ Pt ƒ
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 'P', 0x83,
    // 0xA0: á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAC, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    // 0xB0: ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    '#', '#', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',
    // 0xC0: └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '=', '+', '+',
    // 0xD0: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',
    // 0xE0: α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    'a', 0xDF, 'G', 'p', 'S', 's', 0xB5, 't', 'F', 'T', 'O', 'd', '8', 'f', 'e', 'n',
    // 0xF0: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp
    '=', 0xB1, '>', '<', '(', ')', 0xF7, '=', 0xB0, 0xB7, 0xB7, 'v', 'n', 0xB2, '#', 0xA0,
};
// clang-format on

void AppendChar(char* out, int* length, char c) {
  if (*length < 1023) out[(*length)++] = c;
}

}  // namespace

int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? (int)strlen(lpString) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return NULL;
  memmove(lpString1, lpString2, strlen(lpString2) + 1);
  return lpString1;
}

// Copies at most iMaxLength - 1 characters and always terminates.
LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return NULL;
  if (iMaxLength <= 0) return lpString1;
  int count = 0;
  while (count < iMaxLength - 1 && lpString2[count]) count++;
  memmove(lpString1, lpString2, (size_t)count);
  lpString1[count] = 0;
  return lpString1;
}

LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return NULL;
  memmove(lpString1 + strlen(lpString1), lpString2, strlen(lpString2) + 1);
  return lpString1;
}

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
  int result = strcmp(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "");
  return (result > 0) - (result < 0);
}

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  const unsigned char* a = (const unsigned char*)(lpString1 ? lpString1 : "");
  const unsigned char* b = (const unsigned char*)(lpString2 ? lpString2 : "");
  while (*a && FoldCase(*a) == FoldCase(*b)) {
    a++;
    b++;
  }
  int difference = FoldCase(*a) - FoldCase(*b);
  return (difference > 0) - (difference < 0);
}

int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  int length = 0;
  for (const char* p = lpFmt; *p; p++) {
    if (*p != '%') {
      AppendChar(lpOut, &length, *p);
      continue;
    }
    p++;
    bool left = false, zero = false, prefix = false;
    for (;; p++) {
      if (*p == '-')
        left = true;
      else if (*p == '0')
        zero = true;
      else if (*p == '#')
        prefix = true;
      else
        break;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    int precision = -1;
    if (*p == '.') {
      precision = 0;
      for (p++; *p >= '0' && *p <= '9'; p++) precision = precision * 10 + (*p - '0');
    }
    if (*p == 'l' || *p == 'h') p++;  // long and int are both 32 bits on Windows
    char digits[40];
    const char* text = digits;
    int textLength = 0;
    bool numeric = true;
    switch (*p) {
      case 0: p--; continue;
      case 's': {
        text = va_arg(arglist, const char*);
        if (!text) text = "(null)";
        textLength = (int)strlen(text);
        if (precision >= 0 && textLength > precision) textLength = precision;
        numeric = false;
        break;
      }
      case 'c':
        digits[0] = (char)va_arg(arglist, int);
        textLength = 1;
        numeric = false;
        break;
      case 'd':
      case 'i': {
        int value = va_arg(arglist, int);
        unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
        char reversed[12];
        int count = 0;
        do {
          reversed[count++] = (char)('0' + magnitude % 10);
          magnitude /= 10;
        } while (magnitude);
        if (value < 0) digits[textLength++] = '-';
        while (count) digits[textLength++] = reversed[--count];
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned value = va_arg(arglist, unsigned);
        unsigned base = *p == 'u' ? 10 : 16;
        const char* set = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char reversed[12];
        int count = 0;
        do {
          reversed[count++] = set[value % base];
          value /= base;
        } while (value);
        if (prefix && base == 16) {
          digits[textLength++] = '0';
          digits[textLength++] = *p;
        }
        while (count) digits[textLength++] = reversed[--count];
        break;
      }
      default:  // an unknown type is copied as it stands
        digits[0] = *p;
        textLength = 1;
        numeric = false;
        break;
    }
    int pad = width > textLength ? width - textLength : 0;
    if (!left && zero && numeric) {
      // Zeros go between the sign and the digits.
      int signLength = digits[0] == '-' ? 1 : 0;
      for (int i = 0; i < signLength; i++) AppendChar(lpOut, &length, text[i]);
      while (pad-- > 0) AppendChar(lpOut, &length, '0');
      for (int i = signLength; i < textLength; i++) AppendChar(lpOut, &length, text[i]);
      continue;
    }
    if (!left) {
      while (pad-- > 0) AppendChar(lpOut, &length, ' ');
    }
    for (int i = 0; i < textLength; i++) AppendChar(lpOut, &length, text[i]);
    if (left) {
      while (pad-- > 0) AppendChar(lpOut, &length, ' ');
    }
  }
  lpOut[length] = 0;
  return length;
}

int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list arguments;
  va_start(arguments, lpFmt);
  int length = wvsprintfA(lpOut, lpFmt, arguments);
  va_end(arguments);
  return length;
}

// Steps over one character: two bytes for a lead byte followed by a trail
// byte, one otherwise; stays on the terminator.
LPSTR WINAPI CharNextA(LPCSTR lpsz) {
  if (!*lpsz) return (LPSTR)lpsz;
  if (IsLeadByte((unsigned char)lpsz[0]) && lpsz[1]) return (LPSTR)(lpsz + 2);
  return (LPSTR)(lpsz + 1);
}

// Converts cchDstLength bytes; source and destination may be the same.
BOOL WINAPI OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
  if (!lpszSrc || !lpszDst) return FALSE;
  for (DWORD i = 0; i < cchDstLength; i++) {
    unsigned char c = (unsigned char)lpszSrc[i];
    lpszDst[i] = (char)(c < 0x80 ? c : OemToAnsi[c - 0x80]);
  }
  return TRUE;
}
