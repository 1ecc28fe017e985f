# The supervisor module as a program sees it in a script run: the run reason,
# runtime properties and their checks, the millisecond counter, the next-code
# file's checks, and the status-bar switches.
import supervisor

rt = supervisor.runtime
print(supervisor.RunReason.STARTUP, supervisor.RunReason.REPL_RELOAD, rt.run_reason)
print(rt.usb_connected, rt.ble_workflow, rt.serial_bytes_available, rt.rgb_status_brightness, rt.display)
for value in (True, False):
    rt.autoreload = value
    print("autoreload", rt.autoreload)
rt.rgb_status_brightness = 10
print(rt.rgb_status_brightness)
for name, value in (("rgb_status_brightness", 256), ("rgb_status_brightness", -1), ("run_reason", 1),
                    ("serial_connected", True), ("ble_workflow", True)):
    try:
        setattr(rt, name, value)
        print(name, "set")
    except (ValueError, AttributeError, NotImplementedError) as e:
        print(name, type(e).__name__, e)
try:
    rt.safe_mode_reason
except NotImplementedError as e:
    print("NotImplementedError", e)

t = supervisor.ticks_ms()
print(type(t).__name__, 0 <= t < 2 ** 29)
print(supervisor.get_previous_traceback(), supervisor.get_setting("ANY_KEY", 5), supervisor.get_setting("K"))
print(supervisor.SafeModeReason)
try:
    supervisor.get_setting(3)
except TypeError as e:
    print("TypeError", e)

for args, kwargs in ((("nope.py",), {}), ((3,), {}), ((None,), {"working_directory": 1}),
                     (("/",), {"working_directory": "/nowhere"}), ((None,), {})):
    try:
        print(supervisor.set_next_code_file(*args, **kwargs))
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
try:
    supervisor.set_next_code_file(None, True)
except TypeError as e:
    print("TypeError", e)

sb = supervisor.status_bar
print(sb.console, sb.display)
sb.console = False
sb.display = 0
print(sb.console, sb.display)
try:
    supervisor.set_usb_identification("x")
except NotImplementedError as e:
    print("NotImplementedError", e)
