/* The 32-bit stub's whole layout. Code, read-only data and the import tables
   share one section: every section is padded to 512 bytes in the file, and
   one section instead of three saves a padding. scripts/seal-stub.py then
   marks that section read and execute only (the loader makes the import
   address table writable while it fills it) and points the import directory
   at __sfx_imports_start, which the linker sets only for a section named
   .idata. What libgcc brings along and the stub never uses (unwind tables,
   compiler ident strings) is dropped. */
SECTIONS
{
  /DISCARD/ : {
    *(.eh_frame) *(.eh_frame.*) *(.rdata$zzz) *(.drectve) *(.note.GNU-stack)
    *(.debug$S) *(.debug$T) *(.debug$F)
  }
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text) *(SORT(.text$*)) *(.text.*)
    *(.rdata) *(SORT(.rdata$*))
    . = ALIGN(4);
    __sfx_imports_start = .;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* The descriptor that ends the import list. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    __sfx_imports_end = .;
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  .data BLOCK(__section_alignment__) : { *(.data) *(.data2) *(SORT(.data$*)) }
  .bss BLOCK(__section_alignment__) : { *(.bss) *(COMMON) }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4) { KEEP (*(.rsrc)) KEEP (*(.rsrc$*)) }
  .reloc BLOCK(__section_alignment__) : { *(.reloc) }
}
