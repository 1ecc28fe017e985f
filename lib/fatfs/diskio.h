// Block-device callbacks of the FAT library: the caller supplies these
// functions; the library calls them with the volume's `drv` pointer as `pdrv`.
#pragma once

#include "fatfs/ffconf.h"

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;

// Device status bits.
typedef BYTE DSTATUS;
constexpr DSTATUS STA_NOINIT = 0x01;  // not initialised: every operation fails
constexpr DSTATUS STA_NODISK = 0x02;  // no medium
constexpr DSTATUS STA_PROTECT = 0x04; // write-protected: the library refuses to write

// Result of a device operation.
typedef enum {
    RES_OK = 0,
    RES_ERROR = 1,  // read or write failed
    RES_WRPRT = 2,  // the medium is write-protected
    RES_NOTRDY = 3, // not ready
    RES_PARERR = 4, // bad argument or unknown command
} DRESULT;

// disk_ioctl commands. The library issues CTRL_SYNC, GET_SECTOR_COUNT and
// GET_BLOCK_SIZE; the other numbers are for device glue that funnels
// initialisation and status through its own ioctl.
constexpr BYTE CTRL_SYNC = 0;        // write back everything cached; buff unused
constexpr BYTE GET_SECTOR_COUNT = 1; // buff: LBA_t, number of sectors of the device
constexpr BYTE GET_SECTOR_SIZE = 2;  // buff: WORD, bytes per sector
constexpr BYTE GET_BLOCK_SIZE = 3;   // buff: DWORD, erase block in sectors (1 = unknown)
constexpr BYTE CTRL_TRIM = 4;        // buff: LBA_t[2], first and last sector no longer used
constexpr BYTE IOCTL_INIT = 5;       // buff: DSTATUS, initialise and report the status
constexpr BYTE IOCTL_STATUS = 6;     // buff: DSTATUS, report the status

DSTATUS disk_initialize(void *pdrv);
DSTATUS disk_status(void *pdrv);
DRESULT disk_read(void *pdrv, BYTE *buff, LBA_t sector, UINT count);
DRESULT disk_write(void *pdrv, const BYTE *buff, LBA_t sector, UINT count);
DRESULT disk_ioctl(void *pdrv, BYTE cmd, void *buff);

// Timestamp for created and changed entries: bits 31-25 year since 1980,
// 24-21 month, 20-16 day, 15-11 hour, 10-5 minute, 4-0 seconds / 2.
DWORD get_fattime();
// Serial number for a new volume.
DWORD make_volid();
// Held around every library call on a volume, so that another thread of the
// caller (one that writes the device and patches the volume's window) can
// take turns with it. Recursive for its holder; the library's defaults do
// nothing.
void disk_lock(void *pdrv);
void disk_unlock(void *pdrv);
