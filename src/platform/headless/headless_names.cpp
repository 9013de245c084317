// Names of the headless platform: the program sees names as bytes of the
// ANSI code page, the host file system keeps them in UTF-8, as Wine stores
// the names Windows programs give it. Code page 1252 is converted by its own
// table, in which the five unassigned bytes stand for the control
// characters of the same number (as Windows and Wine convert them); the
// double-byte code pages go through the host's iconv. Names also compare
// without regard to case in Unicode, as Windows file systems compare them.
#include <iconv.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <wctype.h>

#include <string>

#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

// clang-format off
const unsigned short HeadlessCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

namespace headless {
namespace {

const unsigned short* const Cp1252High = HeadlessCp1252High;

const unsigned INVALID = 0xFFFFFFFFu;

void AppendUtf8(std::string* out, unsigned code) {
  if (code < 0x80) {
    *out += (char)code;
  } else if (code < 0x800) {
    *out += (char)(0xC0 | (code >> 6));
    *out += (char)(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += (char)(0xE0 | (code >> 12));
    *out += (char)(0x80 | ((code >> 6) & 0x3F));
    *out += (char)(0x80 | (code & 0x3F));
  } else {
    *out += (char)(0xF0 | (code >> 18));
    *out += (char)(0x80 | ((code >> 12) & 0x3F));
    *out += (char)(0x80 | ((code >> 6) & 0x3F));
    *out += (char)(0x80 | (code & 0x3F));
  }
}

// The code point at `*at`, which moves past it; INVALID (and one byte
// further) for a byte that starts no well-formed sequence.
unsigned NextCodePoint(const std::string& text, size_t* at) {
  unsigned char c = (unsigned char)text[*at];
  (*at)++;
  if (c < 0x80) return c;
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  size_t start = *at - 1;
  if (extra == 0 || start + extra >= text.size()) return INVALID;
  unsigned code = c & (0x3F >> extra);
  for (int i = 1; i <= extra; i++) {
    unsigned char next = (unsigned char)text[start + i];
    if ((next & 0xC0) != 0x80) return INVALID;
    code = (code << 6) | (next & 0x3F);
  }
  static const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
  if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return INVALID;
  *at = start + extra + 1;
  return code;
}

// Converts through iconv between code page `codePage` and UTF-8; false when
// the host cannot convert that code page or the text.
bool Convert(const std::string& text, UINT codePage, bool toUtf8, std::string* out) {
  char name[16];
  snprintf(name, sizeof name, "CP%u", codePage);
  iconv_t converter = toUtf8 ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8");
  if (converter == (iconv_t)-1) return false;
  std::string result(text.size() * 4 + 4, 0);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* put = &result[0];
  size_t outLeft = result.size();
  size_t done = iconv(converter, &in, &inLeft, &put, &outLeft);
  iconv_close(converter);
  if (done == (size_t)-1) return false;
  result.resize(result.size() - outLeft);
  *out = result;
  return true;
}

locale_t UnicodeLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  return locale;
}

}  // namespace

bool WideCall;

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  for (size_t at = 0; at < utf8.size();) {
    unsigned code = NextCodePoint(utf8, &at);
    if (code == INVALID) code = 0xFFFD;
    if (code >= 0x10000) {
      out += (char16_t)(0xD800 + ((code - 0x10000) >> 10));
      out += (char16_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += (char16_t)code;
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); i++) {
    unsigned code = utf16[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00u);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(&out, code);
  }
  return out;
}

std::string AnsiToHost(const std::string& ansi) {
  if (WideCall) return ansi;
  UINT codePage = GetACP();
  std::string out;
  if (codePage != 1252) {
    if (Convert(ansi, codePage, true, &out)) return out;
    return ansi;
  }
  for (unsigned char c : ansi) {
    if (c < 0x80)
      out += (char)c;
    else
      AppendUtf8(&out, c < 0xA0 ? Cp1252High[c - 0x80] : c);
  }
  return out;
}

// Characters the code page lacks, and bytes that are no UTF-8, become '?'
// (which no Windows name holds, so such a name can be seen but not opened).
std::string HostToAnsi(const std::string& host) {
  if (WideCall) return host;
  UINT codePage = GetACP();
  std::string out;
  if (codePage != 1252 && Convert(host, codePage, false, &out)) return out;
  out.clear();
  for (size_t at = 0; at < host.size();) {
    unsigned code = NextCodePoint(host, &at);
    if (code < 0x80 || (codePage == 1252 && code >= 0xA0 && code <= 0xFF)) {
      out += (char)code;
      continue;
    }
    char mapped = '?';
    if (codePage == 1252) {
      for (int i = 0; i < 32; i++) {
        if (Cp1252High[i] == code) mapped = (char)(0x80 + i);
      }
    }
    out += mapped;
  }
  return out;
}

std::string FoldName(const std::string& host) {
  std::string out;
  locale_t locale = UnicodeLocale();
  for (size_t at = 0; at < host.size();) {
    size_t start = at;
    unsigned code = NextCodePoint(host, &at);
    if (code == INVALID) {
      out += host[start];  // kept as it is: equal only to itself
    } else if (code < 0x80) {
      out += (char)(code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code);
    } else {
      AppendUtf8(&out, locale ? (unsigned)towupper_l((wint_t)code, locale) : code);
    }
  }
  return out;
}

}  // namespace headless
