// zlib as the oracle of the decoder tests: raw Deflate streams (no zlib or
// gzip framing) made by a compressor nobody here wrote.
#ifndef SFX_TESTS_SUPPORT_ZLIB_ORACLE_H
#define SFX_TESTS_SUPPORT_ZLIB_ORACLE_H

#include <zlib.h>

#include <vector>

std::vector<unsigned char> RawDeflate(const std::vector<unsigned char>& data, int level,
                                      int strategy = Z_DEFAULT_STRATEGY);

#endif
