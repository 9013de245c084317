// sfx-inflate: the stub's own raw Deflate decoder on standard input to
// standard output, through the stub's real byte source and output sink in
// file mode (ReadBuffer refills, WriteBuffer flushes with the running CRC).
// The sink writes a temporary file, which is then copied to standard output
// (opening /dev/stdout anew would rewind a shared output file).
//
//   sfx-inflate < stream.deflate > output
//   sfx-inflate --help | --version
//
// Exit status: the decoder's result (0 decoded, 1 bad data, 2 type-3 block
// or over-subscribed code), 3 when a fatal error ended the run (its message
// goes to standard error), 4 for a usage or set-up error.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "archive/buffering.h"
#include "archive/entry.h"
#include "archive/extract_state.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "generated/sfx_version.h"
#include "platform/headless/headless_control.h"
#include "base/abort.h"
#include "startup/driver.h"
#include "startup/message_pool.h"

namespace {

const char HelpText[] =
    "usage: sfx-inflate < stream.deflate > output\n"
    "\n"
    "Decodes a raw Deflate stream from standard input to standard output with\n"
    "the self-extractor's own decoder, buffers and CRC-32.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 decoded, 1 bad data, 2 a block of type 3 or an\n"
    "over-subscribed code, 3 a fatal error ended the run (its message on\n"
    "standard error), 4 a usage or set-up error.\n";

unsigned char Window[WINDOW_ALLOC];

// Copies standard input into a temporary file, which becomes the archive.
bool SaveInput(char* hostPath, uint32_t* size) {
  strcpy(hostPath, "/tmp/sfx-inflate-XXXXXX");
  int fd = mkstemp(hostPath);
  if (fd < 0) return false;
  uint64_t total = 0;
  char chunk[65536];
  ssize_t got;
  while ((got = read(0, chunk, sizeof chunk)) > 0) {
    if (write(fd, chunk, (size_t)got) != got) {
      close(fd);
      return false;
    }
    total += (uint64_t)got;
  }
  close(fd);
  if (got < 0 || total > 0xFFFFFFFFu) return false;
  *size = (uint32_t)total;
  return true;
}

// Copies the output file to standard output.
bool SendOutput(const char* hostPath) {
  FILE* f = fopen(hostPath, "rb");
  if (!f) return false;
  char chunk[65536];
  size_t got;
  bool ok = true;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
    if (fwrite(chunk, 1, got, stdout) != got) ok = false;
  fclose(f);
  return fflush(stdout) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(HelpText, stdout);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("sfx-inflate %s\n", SFX_VERSION_TEXT);
    return 0;
  }
  if (argc != 1) {
    fprintf(stderr, "usage: %s < stream.deflate > output (see --help)\n", argv[0]);
    return 4;
  }
  HeadlessReset();
  ResetIoState();
  HeadlessEchoTranscript(stderr);
  BuildCrcTable();
  ResetInflateState(Window);
  AllocateIoBuffers();
  TakeMessageBuffer();
  LoadMessagePool();

  char inputHost[64];
  uint32_t size = 0;
  if (!SaveInput(inputHost, &size)) {
    fprintf(stderr, "sfx-inflate: cannot read standard input\n");
    return 4;
  }
  char inputPath[600];
  if (!HeadlessWindowsPath(inputHost, inputPath, sizeof inputPath)) {
    unlink(inputHost);
    return 4;
  }
  char outputHost[64];
  strcpy(outputHost, "/tmp/sfx-inflate-out-XXXXXX");
  int outputFd = mkstemp(outputHost);
  char outputPath[600];
  if (outputFd < 0 || !HeadlessWindowsPath(outputHost, outputPath, sizeof outputPath)) {
    unlink(inputHost);
    return 4;
  }
  close(outputFd);
  ExtractState.OutputFile = _lcreat(outputPath, 0);
  // An input that cannot be opened ends at the abort point.
  if (ExtractState.OutputFile == HFILE_ERROR || SFX_SETJMP(BaseState.AbortPoint)) {
    fprintf(stderr, "sfx-inflate: cannot open the input or the output\n");
    unlink(inputHost);
    unlink(outputHost);
    return 4;
  }
  OpenArchive(inputPath);
  BeginEntryInput(size);
  NoteCurrentFile("standard output");
  PresetRun(0);
  ExtractState.MeterShown = 0;

  // The entry extraction's frame around the decoder, without a size limit.
  volatile int result = 3;
  if (!SFX_SETJMP(BaseState.AbortPoint)) {
    BeginEntryOutput(0xFFFFFFFFu);
    int decoded = Inflate();
    EndEntryOutput();
    result = decoded;
  }
  _lclose(ExtractState.OutputFile);
  _lclose(ExtractState.ArchiveFile);
  unlink(inputHost);
  bool sent = SendOutput(outputHost);
  unlink(outputHost);
  if (!sent) {
    fprintf(stderr, "sfx-inflate: cannot write standard output\n");
    return 4;
  }
  return result;
}
