#!/usr/bin/python3
"""50,000 spectra of 3648 pixels from mx7730's measure() at about 10,000 a second: none missing.

    PYTHONPATH=build/python MX7730_SIM_TIME_SCALE=0.027 /usr/bin/python3 bench/python/measure_rate.py

3.698 ms of the device's time per spectrum at the shortest integration time, run 37 times faster
than real: about 10,000 a second. Prints the rate, the measurements without a spectrum (the
library's 64 unread spectra overflowed: the process did not keep up) and the gaps in the device's
time stamps; exits with 1 when a spectrum is missing.
"""
import os
import sys
import tempfile
import time

os.environ["MX7730_SIM_STATE_DIR"] = tempfile.mkdtemp(prefix="mx7730-bench-")
import numpy as np  # noqa: E402

import mx7730  # noqa: E402

SPECTRA = int(sys.argv[1]) if len(sys.argv) > 1 else 50_000
INTERVAL = 370  # 10 us units: 3.698 ms


def main():
    with mx7730.Spectrometer("2301001U1") as device:
        device.integration_time_ms = 0.01
        started = time.monotonic()
        try:
            spectra = device.measure(SPECTRA)
            missing = 0
        except mx7730.NoSpectrum as error:
            spectra, missing = None, int(str(error).split()[0])
        seconds = time.monotonic() - started
    print(f"{SPECTRA} spectra in {seconds:.2f} s: {SPECTRA / seconds:.0f} a second at time scale "
          f"{os.environ.get('MX7730_SIM_TIME_SCALE', '1')}; {missing} measurements without a spectrum")
    if spectra is not None:
        gaps = int((np.abs(np.diff(spectra.timestamps.astype(np.int64)) - INTERVAL) > 1).sum())
        in_order = bool((spectra.sequence == np.arange(1, SPECTRA + 1)).all())
        print(f"time stamp gaps: {gaps}; numbers 1 to {SPECTRA} in order: {in_order}")
        missing += gaps + (not in_order)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
