// Code page 1252: 00-7F and A0-FF equal the Unicode code points; 80-9F hold
// typographic characters, five of them unassigned.
#include "cp1252.h"

#include <cstdint>
#include <clocale>
#include <cstdio>
#include <cwctype>
#include <locale.h>

#include "bytes.h"
#include "platform/headless/headless_control.h"

namespace {

// The bytes 0x80 to 0x9F come from the headless platform's table, the one
// the stub's names are converted by; its five unassigned bytes are refused.
int CodePointToCp1252(uint32_t cp) {
  // These ranges map to themselves; only 0x80-0x9F need the table lookup, so each code point there
  // costs at most 32 comparisons.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  // Table slot i stands for byte 0x80 + i. Unassigned slots are skipped so that no code point can
  // map onto one of them.
  for (int i = 0; i < 32; i++)
    if (!HeadlessCp1252Unassigned(uint8_t(0x80 + i)) && HeadlessCp1252High[i] == cp)
      return 0x80 + i;
  return -1;
}

// Builds the shortest encoding for the code point's range. For example, U+00E9 becomes C3 A9: 0xC0
// | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The code point at `i` (which moves past it); false, with `bad` set, for a
// sequence that is not well-formed UTF-8.
bool NextCodePoint(const std::string& utf8, size_t& i, uint32_t& cp, std::string& bad) {
  // The lead byte gives the number of continuation bytes and their top data bits. Continuation
  // bytes (10xxxxxx) and F8-FF are refused as leads.
  uint8_t lead = uint8_t(utf8[i]);
  int extra;
  if (lead < 0x80) {
    cp = lead;
    extra = 0;
  } else if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1F;
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0F;
    extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    cp = lead & 0x07;
    extra = 3;
  } else {
    bad = "a byte that is not UTF-8";
    return false;
  }
  // The last continuation byte would sit at i + extra, so that index must lie inside the string.
  if (i + extra >= utf8.size() && extra > 0) {
    bad = "a truncated UTF-8 sequence";
    return false;
  }
  for (int k = 1; k <= extra; k++) {
    uint8_t c = uint8_t(utf8[i + k]);
    if ((c & 0xC0) != 0x80) {
      bad = "a byte that is not UTF-8";
      return false;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  static const uint32_t SMALLEST[4] = {0, 0x80, 0x800, 0x10000};
  // This refuses an overlong form, such as C0 80, which decodes to 0 with one extra byte, below
  // the 0x80 that a two-byte form must reach.
  if (cp < SMALLEST[extra]) {
    bad = "an overlong UTF-8 sequence";
    return false;
  }
  // Surrogates and values past U+10FFFF are refused even when their bytes are well-formed.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    bad = "a code point that UTF-8 may not hold";
    return false;
  }
  // `i` only moves on success, so on failure it still points at the bad sequence.
  i += extra + 1;
  return true;
}

}  // namespace

bool Utf8ToCp1252(const std::string& utf8, std::string& out, std::string& bad) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    uint32_t cp;
    if (!NextCodePoint(utf8, i, cp, bad)) return false;
    int ansi = CodePointToCp1252(cp);
    if (ansi < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
      // The error quotes the character as written together with its code point, for example "Ā"
      // (U+0100).
      bad = "\"" + utf8.substr(start, i - start) + "\" (" + code + ")";
      return false;
    }
    out += char(ansi);
  }
  return true;
}

std::string Cp1252ToUtf8(const std::string& ansi) {
  std::string out;
  for (unsigned char c : ansi) {
    // Only 0x80-0x9F differ from Unicode; every other byte is its own code point.
    if (c >= 0x80 && c < 0xA0)
      AppendUtf8(out, HeadlessCp1252Unassigned(c) ? 0xFFFD : HeadlessCp1252High[c - 0x80]);
    else
      AppendUtf8(out, c);
  }
  return out;
}

std::string ToCp1252OrFail(const std::string& utf8, const std::string& what) {
  std::string out, bad;
  if (!Utf8ToCp1252(utf8, out, bad))
    throw BuildError(what + " holds " + bad +
                     ", which the Windows code page 1252 cannot represent");
  return out;
}

bool IsPlainAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

bool IsWellFormedUtf8(const std::string& text) {
  std::string bad;
  uint32_t cp;
  for (size_t i = 0; i < text.size();)
    if (!NextCodePoint(text, i, cp, bad)) return false;
  return true;
}

std::string CheckedUtf8(const std::string& utf8, const std::string& what) {
  std::string bad;
  uint32_t cp;
  for (size_t i = 0; i < utf8.size();)
    if (!NextCodePoint(utf8, i, cp, bad)) throw BuildError(what + " holds " + bad);
  return utf8;
}

std::string StoredNameToUtf8(const std::string& name, uint16_t flags) {
  return (flags & 0x800) ? name : Cp1252ToUtf8(name);
}

std::string FoldUtf8(const std::string& utf8) {
  // The locale is made once per process. If C.UTF-8 is unavailable it is null, and only ASCII
  // letters are folded.
  static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  std::string out, bad;
  uint32_t cp;
  for (size_t i = 0; i < utf8.size();) {
    size_t start = i;
    // An undecodable byte is copied alone and the scan resumes at the next byte, so malformed
    // names still fold without throwing.
    if (!NextCodePoint(utf8, i, cp, bad)) {
      out += utf8[start];  // kept as it is: equal only to itself
      i = start + 1;
      continue;
    }
    // ASCII is folded directly, so plain names fold the same way even without the locale.
    if (cp >= 'a' && cp <= 'z')
      cp -= 0x20;
    else if (cp >= 0x80 && unicode)
      cp = uint32_t(towupper_l(wint_t(cp), unicode));
    AppendUtf8(out, cp);
  }
  return out;
}
