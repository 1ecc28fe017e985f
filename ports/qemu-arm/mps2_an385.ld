/* The emulated board's memory laid out with the RP2040's budget: the code in
   a region the size of the board's 1.5 MB code partition, and 264 KB of RAM
   for static data, the main stack (the board's size) and the port's memory
   pool, which must keep at least the 212 KB it has on the chip. The drive
   and a script run's program text live in the emulator's second RAM bank,
   where the board has its flash. */
ENTRY(reset_handler)

MAIN_STACK_SIZE = 24576;
POOL_MIN_SIZE = 212 * 1024;

MEMORY
{
    CODE (rx)  : ORIGIN = 0x00000000, LENGTH = 1536K
    RAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 264K
    FLASHRAM (rw) : ORIGIN = 0x21000000, LENGTH = 1M
}

SECTIONS
{
    .text : {
        KEEP(*(.vectors))
        *(.text .text.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    } > CODE

    .rodata : ALIGN(4) {
        *(.rodata .rodata.*)
    } > CODE

    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > CODE
    .ARM.exidx : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } > CODE

    .data : ALIGN(4) {
        _sdata = .;
        *(.data .data.*)
        . = ALIGN(4);
        _edata = .;
    } > RAM AT > CODE
    _sidata = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4) {
        _sbss = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        _ebss = .;
    } > RAM

    .stack (NOLOAD) : ALIGN(8) {
        _stack_limit = .;
        . += MAIN_STACK_SIZE;
        _stack_top = .;
    } > RAM

    _pool_start = ALIGN(_stack_top, 8);
    _pool_end = ORIGIN(RAM) + LENGTH(RAM);

    .flashram (NOLOAD) : ALIGN(8) {
        *(.flashram .flashram.*)
    } > FLASHRAM

    /DISCARD/ : { *(.init) *(.fini) }
}

ASSERT(_pool_end - _pool_start >= POOL_MIN_SIZE,
       "static RAM and the main stack leave the memory pool less than 212 KB")
