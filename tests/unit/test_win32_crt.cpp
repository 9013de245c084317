// The memory and string routines that the Windows stub carries in place of a
// C library, compiled here under other names and compared with the host's.
#include <gtest/gtest.h>

#include <string.h>

// While crt.cpp is compiled, these names turn its routines into StubMemcpy and the rest, so they
// sit beside the host's; the undefs after the include let the tests call the host's own.
#define memcpy StubMemcpy
#define memmove StubMemmove
#define memset StubMemset
#define memcmp StubMemcmp
#define strlen StubStrlen
#define strcpy StubStrcpy
#define strcat StubStrcat
#define strcmp StubStrcmp
#define strncmp StubStrncmp
#define strchr StubStrchr
#define strrchr StubStrrchr
#include "platform/win32/crt.cpp"
#undef memcpy
#undef memmove
#undef memset
#undef memcmp
#undef strlen
#undef strcpy
#undef strcat
#undef strcmp
#undef strncmp
#undef strchr
#undef strrchr

namespace {

// Comparisons only promise a sign, so both results are reduced to -1, 0 or 1 before they are
// compared.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(StubCrt, MemmoveHandlesOverlapInBothDirections) {
  // Destination 10 + shift against source 10: negative shifts copy downward, positive ones upward,
  // and the ranges overlap whenever count exceeds the shift; the largest end, 10 + 5 + 20 = 35,
  // stays inside the 40 bytes.
  for (int shift : {-5, -1, 0, 1, 5}) {
    for (size_t count : {0u, 1u, 7u, 20u}) {
      char mine[40], host[40];
      for (int i = 0; i < 40; ++i) mine[i] = host[i] = static_cast<char>('A' + i % 26);
      StubMemmove(mine + 10 + shift, mine + 10, count);
      memmove(host + 10 + shift, host + 10, count);
      EXPECT_EQ(0, memcmp(mine, host, sizeof mine)) << "shift " << shift << " count " << count;
    }
  }
}

TEST(StubCrt, MemoryRoutinesMatchTheHost) {
  unsigned char a[16] = {1, 2, 3, 200}, b[16] = {1, 2, 3, 4};
  EXPECT_GT(StubMemcmp(a, b, 4), 0);  // bytes compare unsigned
  EXPECT_EQ(0, StubMemcmp(a, b, 3));
  EXPECT_EQ(0, StubMemcmp(a, b, 0));
  // Only the first 10 bytes change; a[10] keeps its 0 from the initializer.
  StubMemset(a, 0xAB, 10);
  EXPECT_EQ(0xAB, a[9]);
  EXPECT_EQ(0, a[10]);
  // StubMemcpy must return its destination, as the host's does.
  EXPECT_EQ(b, StubMemcpy(b, a, 5));
  EXPECT_EQ(0, memcmp(a, b, 5));
}

TEST(StubCrt, StringComparisonsMatchTheHost) {
  struct Case {
    const char* a;
    const char* b;
    size_t n;
  };
  // The cases cover empty strings, a prefix that ends before n, a byte above 0x7F, a difference
  // only after n ("same" against "same!" at 4) and n of 0, which counts as equal.
  const Case cases[] = {
      // clang-format off
      {"", "", 3},       {"abc", "abc", 3}, {"abc", "abd", 3},   {"abc", "abd", 2},
      {"ab", "abc", 5},  {"abc", "ab", 5},  {"\xE9", "e", 1},    {"same", "same!", 4},
      {"x", "y", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(strcmp(c.a, c.b)), Sign(StubStrcmp(c.a, c.b))) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(strncmp(c.a, c.b, c.n)), Sign(StubStrncmp(c.a, c.b, c.n)))
        << c.a << " / " << c.b << " / " << c.n;
  }
}

TEST(StubCrt, StringSearchAndCopy) {
  const char* path = "C:\\dir\\sub\\file.txt";
  EXPECT_EQ(strchr(path, '\\'), StubStrchr(path, '\\'));
  EXPECT_EQ(strrchr(path, '\\'), StubStrrchr(path, '\\'));
  EXPECT_EQ(path + strlen(path), StubStrchr(path, 0));  // the terminator is found
  EXPECT_EQ(path + strlen(path), StubStrrchr(path, 0));
  EXPECT_EQ(nullptr, StubStrchr(path, '/'));
  EXPECT_EQ(nullptr, StubStrrchr(path, '/'));
  EXPECT_EQ(strlen(path), StubStrlen(path));

  char buffer[32];
  // StubStrcpy and StubStrcat return the destination buffer.
  EXPECT_EQ(buffer, StubStrcpy(buffer, "abc"));
  EXPECT_STREQ("abc", buffer);
  EXPECT_EQ(buffer, StubStrcat(buffer, "\\de"));
  EXPECT_STREQ("abc\\de", buffer);
}

}  // namespace
