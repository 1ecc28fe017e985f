# Echoes every byte that arrives on the USB data channel, binary data
# included: the data channel carries no Ctrl-C, so a 0x03 in the data is
# just a byte. Ctrl-C on the console still stops the program. Copy it to the
# drive as code.py, with data_echo_boot.py as boot.py.
import usb_cdc

data = usb_cdc.data
if data is None:
    print("The data channel is off: enable it in boot.py (see data_echo_boot.py).")
else:
    print("Echoing on the data channel; Ctrl-C here stops.")
    data.timeout = None  # wait as long as it takes for the next byte
    total = 0
    reported = 0
    while True:
        # The first byte waits; whatever came behind it is taken at once.
        chunk = data.read(max(1, data.in_waiting))
        data.write(chunk)
        total += len(chunk)
        if total - reported >= 1024:
            print(total, "bytes echoed")
            reported = total
