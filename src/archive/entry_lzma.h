// The data of an LZMA entry (ZIP method 14) into the output file, through
// the same source and sink as the Deflate decoder's.
#ifndef SFX_ARCHIVE_ENTRY_LZMA_H
#define SFX_ARCHIVE_ENTRY_LZMA_H

enum {
  METHOD_LZMA = 14,
};

// Decodes the current entry (its local header in ExtractState, its data
// ahead in the source, the output set up by BeginEntryOutput). A stream
// that goes on past the entry's declared size ends the run as a damaged
// archive, as Deflate output past it does; an entry that does not fit in
// memory ends it with "not enough memory", one with properties this decoder
// does not take with "Unsupported compression method". Answers 1 for any
// other damage, which the caller reports after the output is written: by
// the CRC test, or, where the output's CRC matches, as a damaged archive.
int ExtractLzma();

#endif
