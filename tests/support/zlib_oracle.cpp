/*
 * Compresses a whole buffer into a raw Deflate stream with a single deflate call, reporting any
 * zlib failure as a test failure.
 */
#include "support/zlib_oracle.h"

#include <gtest/gtest.h>
#include <string.h>

std::vector<unsigned char> RawDeflate(const std::vector<unsigned char>& data, int level,
                                      int strategy) {
  z_stream z;
  memset(&z, 0, sizeof z);
  // Window bits of -15 ask for raw Deflate with a 32 KiB window: no zlib header and no checksum.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // The output is sized past deflateBound, so one Z_FINISH call must end the stream.
  std::vector<unsigned char> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<unsigned char*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Trims the buffer to the bytes actually written.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
