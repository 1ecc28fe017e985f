# microcontroller: the processor's facts, the delay, the interrupt switch and
# the run modes.
import microcontroller

cpu = microcontroller.cpu
print(cpu.frequency, cpu.voltage, cpu.temperature, cpu.reset_reason)
uid = cpu.uid
print(type(uid), len(uid), uid[:6], uid[8:] == bytearray(24))
print(microcontroller.watchdog, type(cpu), microcontroller.Processor is type(cpu))
print(microcontroller.ResetReason.POWER_ON, microcontroller.ResetReason.RESCUE_DEBUG)
print(microcontroller.RunMode.UF2, microcontroller.RunMode.NORMAL, microcontroller.RunMode.SAFE_MODE,
      microcontroller.RunMode.BOOTLOADER)
microcontroller.on_next_reset(microcontroller.RunMode.NORMAL)
for bad in (1, None, microcontroller.ResetReason.UNKNOWN):
    try:
        microcontroller.on_next_reset(bad)
    except ValueError as e:
        print("ValueError", e)
microcontroller.delay_us(100)
microcontroller.delay_us(-5)
try:
    microcontroller.delay_us(1.5)
except TypeError as e:
    print("TypeError", e)
microcontroller.disable_interrupts()
microcontroller.disable_interrupts()
microcontroller.enable_interrupts()
microcontroller.enable_interrupts()
try:
    cpu.frequency = 5
except AttributeError as e:
    print("AttributeError", e)
names = [k for k in dir(microcontroller.pin) if k.startswith("P_")]
print(names[:3], len(names))
