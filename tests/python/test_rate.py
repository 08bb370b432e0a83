# 50,000 spectra of 3648 pixels at about 10,000 a second (the simulation's time scale set by the
# CTest entry): none missing, one buffer for all of them.
import os
import time

import numpy as np

import mx7730
from conftest import SERIAL

SPECTRA = 50_000


def test_fifty_thousand_spectra_at_ten_thousand_a_second_none_missing():
    scale = float(os.environ.get("MX7730_SIM_TIME_SCALE", "1"))
    with mx7730.Spectrometer(SERIAL) as spec:
        spec.integration_time_ms = 0.01  # the read-out of a frame, 3.698 ms of the device's time
        started = time.monotonic()
        spectra = spec.measure(SPECTRA)
        seconds = time.monotonic() - started
    assert spectra.counts.shape == (SPECTRA, 3648)
    np.testing.assert_array_equal(spectra.sequence, np.arange(1, SPECTRA + 1))
    intervals = np.diff(spectra.timestamps.astype(np.int64))
    assert (np.abs(intervals - 370) <= 1).all()  # 10 us units: no spectrum lost between two
    print(f"{SPECTRA / seconds:.0f} spectra per second at time scale {scale}")
