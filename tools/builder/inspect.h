// `kelvor-sfx inspect`: what the stub will find in an image.
#ifndef KELVOR_BUILDER_INSPECT_H
#define KELVOR_BUILDER_INSPECT_H

#include <string>

// Prints the report; answers 0 when every check passes, 2 when the image
// would be refused or its archive walk fails. Throws when the file cannot
// be read at all.
int InspectImage(const std::string &path, bool json);

#endif
