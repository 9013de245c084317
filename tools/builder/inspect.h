// `kelvor-sfx inspect`: what the stub will find in an image.
#ifndef KELVOR_BUILDER_INSPECT_H
#define KELVOR_BUILDER_INSPECT_H

#include <string>

struct InspectOptions {
  bool json = false;
  bool test = false;     // extract every entry with the stub's code into a scratch folder
  std::string password;  // for --test of encrypted entries, code page 1252
};

// Prints the report; answers 0 when every check passes, 2 when the image
// would be refused, its archive walk fails or (with `test`) an entry does
// not decode to its CRC-32. Throws when the file cannot be read at all.
int InspectImage(const std::string& path, const InspectOptions& options);

#endif
