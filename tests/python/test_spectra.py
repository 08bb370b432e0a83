# Spectra as numpy arrays: one, many, as they come, corrected with a dark and a reference.
import threading
import time

import numpy as np
import pytest

import mx7730
from conftest import OTHER_SERIAL, SERIAL


def test_measure_hands_over_the_buffer_it_measured_into(device):
    device.integration_time_ms = 1
    spectra = device.measure(50)
    assert len(spectra) == 50
    assert spectra.counts.shape == spectra.saturated.shape == (50, 3648)
    assert spectra.counts.dtype == np.float64 and spectra.saturated.dtype == np.bool_
    # No second copy: the array is the buffer, owned by a capsule.
    assert type(spectra.counts.base).__name__ == "PyCapsule"
    assert spectra.counts.flags.c_contiguous and spectra.counts.flags.owndata is False
    np.testing.assert_array_equal(spectra.sequence, np.arange(1, 51))
    assert (np.diff(spectra.timestamps.astype(np.int64)) > 0).all()
    # Each row is a spectrum of its own, not one spectrum repeated.
    assert not np.array_equal(spectra.counts[0], spectra.counts[1])
    assert device.measure(0).counts.shape == (0, 3648)
    with pytest.raises(ValueError):
        device.measure(-1)


def test_stream_gives_spectra_until_the_loop_ends_and_follows_a_setting(device):
    device.integration_time_ms = 1
    shapes = []
    for counts in device.stream():
        shapes.append(counts.shape)
        if len(shapes) == 5:
            device.pixel_range = (0, 9)  # from the next spectrum on
        if len(shapes) == 10:
            break
    assert shapes == [(3648,)] * 5 + [(10,)] * 5
    # The stream's measurement has stopped: a counted one runs.
    assert device.measure(3).counts.shape == (3, 10)


def test_a_measure_ends_a_stream(device):
    stream = device.stream()
    next(stream)
    device.measure(1)
    with pytest.raises(StopIteration):
        next(stream)


def test_dark_reference_transmittance_and_absorbance(device):
    device.integration_time_ms = 20
    dark = device.dark(5, shutter_output=9)
    reference = device.reference(5)
    assert dark.shape == reference.shape == (3648,)
    assert dark.mean() < reference.mean() - 100
    sample = device.intensities()
    transmittance = mx7730.transmittance(sample, dark, reference)
    absorbance = mx7730.absorbance(sample, dark, reference)
    lit = reference - dark > 200
    assert np.nanmedian(transmittance[lit]) == pytest.approx(100, abs=5)
    assert np.nanmedian(absorbance[lit]) == pytest.approx(0, abs=0.02)
    # The modes of the core: no value where the reference holds no light.
    assert np.isnan(absorbance[~(reference - dark > 1)]).all()
    rows = mx7730.absorbance(device.measure(3).counts, dark, reference)
    assert rows.shape == (3, 3648)
    with pytest.raises(ValueError, match="as many pixels"):
        mx7730.absorbance(sample[:10], dark, reference)
    # The shutter is open again after the dark.
    assert device.intensities().mean() > dark.mean() + 100


def test_inputs_and_outputs(device):
    device.io.digital_out[1] = 1
    assert device.io.digital_in[1] == 1
    device.io.digital_out[1] = 0
    assert device.io.digital_in[1] == 0
    device.io.analog_out[0] = 2.5
    assert device.io.analog_in[5] == pytest.approx(2.5, abs=0.01)
    device.io.pwm(0, 1000, 100)
    assert device.io.digital_in[0] == 1
    with pytest.raises(ValueError):
        device.io.digital_out[1] = 2
    with pytest.raises(ValueError):
        device.io.pwm(0, 1000, 101)
    with pytest.raises(mx7730.DeviceError):
        device.io.analog_out[0] = 7.0


def measure_for(serial, count, times, index, together=None):
    with mx7730.Spectrometer(serial) as s:
        s.integration_time_ms = 20
        if together:
            together.wait()
        started = time.monotonic()
        assert len(s.measure(count)) == count
        times[index] = (started, time.monotonic())


def test_two_spectrometers_read_in_turn_from_one_thread_each_give_their_own():
    with mx7730.Spectrometer(SERIAL) as first, mx7730.Spectrometer(OTHER_SERIAL) as second:
        for _ in range(5):
            assert first.intensities().shape == (first.pixels,)
            assert second.intensities().shape == (second.pixels,)
        assert (first.pixels, second.pixels) == (3648, 2048)
        streams = (first.stream(), second.stream())
        for _ in range(10):
            assert [len(next(stream)) for stream in streams] == [3648, 2048]
    # Closing one leaves the other's library open: a third opens and measures after both.
    with mx7730.Spectrometer(SERIAL) as again:
        assert again.intensities().shape == (3648,)


def test_two_spectrometers_in_two_threads_measure_at_once():
    # 2 s of the device's time each: 100 spectra of 20 ms.
    alone = [None]
    measure_for(SERIAL, 100, alone, 0)
    one = alone[0][1] - alone[0][0]
    both = [None, None]
    together = threading.Barrier(2)
    threads = [threading.Thread(target=measure_for, args=(serial, 100, both, i, together))
               for i, serial in enumerate((SERIAL, OTHER_SERIAL))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(both)
    span = max(end for _, end in both) - min(start for start, _ in both)
    assert span < 1.2 * one
