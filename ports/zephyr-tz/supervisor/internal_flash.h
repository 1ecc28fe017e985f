// The drive's flash layer on this port: the "tazmel" partition of the flash
// chip, through the platform's flash map. The operations are those of
// supervisor/flash.h.
#pragma once

#include <zephyr/storage/flash_map.h>

#include "supervisor/flash.h"

// The partition that holds the drive.
#define TAZMEL_FLASH_AREA_ID FIXED_PARTITION_ID(tazmel_partition)
// The page that notes page replacements staged in the drive's scratch page.
#define TAZMEL_JOURNAL_AREA_ID FIXED_PARTITION_ID(journal_partition)

// Forgets the partition and the page cache without writing anything back,
// as a power cut does; the next supervisor_flash_init() starts afresh.
void port_internal_flash_forget();
