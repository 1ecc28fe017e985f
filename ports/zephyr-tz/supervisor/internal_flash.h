// The drive's flash layer on this port: the "tazmel" partition of the flash
// chip, through the platform's flash map. The operations are those of
// supervisor/flash.h.
#pragma once

#include <zephyr/storage/flash_map.h>

#include "supervisor/flash.h"

// The partition that holds the drive.
#define TAZMEL_FLASH_AREA_ID FIXED_PARTITION_ID(tazmel_partition)
