// microcontroller.Processor: the one processor object, microcontroller.cpu,
// with read-only properties.
#include "shared-bindings/microcontroller/Processor.h"

#include <math.h>

#include "py/objarray.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/ResetReason.h"
#include "shared-bindings/util.h"

namespace {

ov_obj_t float_or_none(float f) { return isnan(f) ? ov_const_none : ov_obj_new_float(f); }

ov_obj_t get_frequency(ov_obj_t) { return ov_obj_new_int_from_uint(common_hal_mcu_processor_get_frequency()); }
OV_DEFINE_CONST_FUN_OBJ_1(get_frequency_obj, get_frequency);
const ov_obj_property_t frequency_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_frequency_obj), ov_const_none, ov_const_none}};

ov_obj_t get_reset_reason(ov_obj_t) {
    return tz_enum_find(&mcu_reset_reason_type, (int)common_hal_mcu_processor_get_reset_reason());
}
OV_DEFINE_CONST_FUN_OBJ_1(get_reset_reason_obj, get_reset_reason);
const ov_obj_property_t reset_reason_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_reset_reason_obj), ov_const_none, ov_const_none}};

ov_obj_t get_temperature(ov_obj_t) { return float_or_none(common_hal_mcu_processor_get_temperature()); }
OV_DEFINE_CONST_FUN_OBJ_1(get_temperature_obj, get_temperature);
const ov_obj_property_t temperature_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_temperature_obj), ov_const_none, ov_const_none}};

ov_obj_t get_uid(ov_obj_t) {
    uint8_t raw[common_hal_mcu_processor_uid_length];
    common_hal_mcu_processor_get_uid(raw);
    return ov_obj_new_bytearray(sizeof(raw), raw);
}
OV_DEFINE_CONST_FUN_OBJ_1(get_uid_obj, get_uid);
const ov_obj_property_t uid_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_uid_obj), ov_const_none, ov_const_none}};

ov_obj_t get_voltage(ov_obj_t) { return float_or_none(common_hal_mcu_processor_get_voltage()); }
OV_DEFINE_CONST_FUN_OBJ_1(get_voltage_obj, get_voltage);
const ov_obj_property_t voltage_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_voltage_obj), ov_const_none, ov_const_none}};

const ov_map_elem_t processor_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_frequency), OV_ROM_PTR(&frequency_obj)},
    {OV_ROM_QSTR(OV_QSTR_reset_reason), OV_ROM_PTR(&reset_reason_obj)},
    {OV_ROM_QSTR(OV_QSTR_temperature), OV_ROM_PTR(&temperature_obj)},
    {OV_ROM_QSTR(OV_QSTR_uid), OV_ROM_PTR(&uid_obj)},
    {OV_ROM_QSTR(OV_QSTR_voltage), OV_ROM_PTR(&voltage_obj)},
};
OV_DEFINE_CONST_DICT(processor_locals_dict, processor_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(mcu_processor_type, OV_QSTR_Processor, OV_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict,
                         &processor_locals_dict);
