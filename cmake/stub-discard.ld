/* Drops what libgcc's objects bring along and the stub never uses: their
   unwind tables (nothing in the stub unwinds) and their compiler ident
   strings. */
SECTIONS { /DISCARD/ : { *(.eh_frame) *(.eh_frame.*) *(.rdata$zzz) } } INSERT AFTER .text;
