/* Drops the unwind tables that libgcc objects bring: nothing in the stub unwinds. */
SECTIONS { /DISCARD/ : { *(.eh_frame) *(.eh_frame.*) } } INSERT AFTER .text;
