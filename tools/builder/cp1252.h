// Conversion between the host's UTF-8 and the Windows ANSI code page 1252 in
// which the self-extractor keeps names, strings and passwords.
#ifndef KELVOR_BUILDER_CP1252_H
#define KELVOR_BUILDER_CP1252_H

#include <cstdint>
#include <string>

// Converts UTF-8 text to code page 1252. Answers false, leaving `bad` set to
// a description of the first character that cannot be converted, when the
// text is not valid UTF-8 or holds a character that 1252 lacks.
bool Utf8ToCp1252(const std::string& utf8, std::string& out, std::string& bad);

// Code page 1252 bytes as UTF-8; the five unassigned bytes become U+FFFD.
std::string Cp1252ToUtf8(const std::string& ansi);

// Converts or throws a BuildError naming `what`.
std::string ToCp1252OrFail(const std::string& utf8, const std::string& what);

// Entry names. A name of plain ASCII is stored as it is (the same bytes in
// code page 1252); any other is stored in UTF-8 and marked by general-purpose
// flag bit 11, which the stub and every current ZIP reader understand.
bool IsPlainAscii(const std::string& text);
// Whether `text` is well-formed UTF-8 (no surrogates, nothing beyond U+10FFFF).
bool IsWellFormedUtf8(const std::string& text);
// Checks that `utf8` is well-formed UTF-8 (no surrogates, nothing beyond
// U+10FFFF) or throws a BuildError naming `what`; answers it unchanged.
std::string CheckedUtf8(const std::string& utf8, const std::string& what);
// A stored name as UTF-8: bit 11 set in `flags`, it is UTF-8 already;
// otherwise it is taken as code page 1252.
std::string StoredNameToUtf8(const std::string& name, uint16_t flags);
// The form in which two UTF-8 names are equal when Windows takes them as
// one name (case folded, Unicode letters included).
std::string FoldUtf8(const std::string& utf8);

#endif
