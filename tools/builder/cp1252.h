// Conversion between the host's UTF-8 and the Windows ANSI code page 1252 in
// which the self-extractor keeps names, strings and passwords.
#ifndef KELVOR_BUILDER_CP1252_H
#define KELVOR_BUILDER_CP1252_H

#include <string>

// Converts UTF-8 text to code page 1252. Answers false, leaving `bad` set to
// a description of the first character that cannot be converted, when the
// text is not valid UTF-8 or holds a character that 1252 lacks.
bool Utf8ToCp1252(const std::string &utf8, std::string &out, std::string &bad);

// Code page 1252 bytes as UTF-8; the five unassigned bytes become U+FFFD.
std::string Cp1252ToUtf8(const std::string &ansi);

// Converts or throws a BuildError naming `what`.
std::string ToCp1252OrFail(const std::string &utf8, const std::string &what);

#endif
