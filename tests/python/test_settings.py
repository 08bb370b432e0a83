# Settings as the windows check them, and the first spectrum after a change taken with it.
import numpy as np
import pytest

import mx7730

# Device time stamps count 10 us of the device's time, whatever the simulation's pace.
TICKS_PER_MS = 100


def spacing_ms(device):
    # The time between two spectra of one run: what one spectrum took to integrate.
    return np.diff(device.measure(2).timestamps.astype(np.int64))[0] / TICKS_PER_MS


@pytest.mark.parametrize("name, value, message", [
    ("integration_time_ms", -1, "integration time is out of range"),
    ("integration_time_ms", 1e9, "integration time is out of range"),
    ("integration_time_ms", float("nan"), "edtIntegrationTime: 'nan' is not a valid floating point value"),
    ("averages", 0, "averages: '0' is not a number from 1 on"),
    ("pixel_range", (5, 4000), "'4000' is not a pixel of the device \\(0 to 3647\\)"),
    ("pixel_range", (-1, 10), "'-1' is not a pixel of the device"),
    ("pixel_range", (10, 5), "The start pixel 10 is beyond the stop pixel 5"),
    ("smoothing", 100000, "edtSmoothPix: '100000' is out of range"),
    ("dark_correction", 300, "edtDarkHist: '300' is out of range"),
])
def test_a_value_out_of_range_is_refused_and_the_setting_kept(device, name, value, message):
    before = getattr(device, name)
    with pytest.raises(ValueError, match=message):
        setattr(device, name, value)
    assert getattr(device, name) == before
    assert device.intensities().shape == (3648,)


def test_trigger_is_an_enum_not_a_number(device):
    assert device.trigger == mx7730.Trigger.SOFTWARE
    with pytest.raises(TypeError):
        device.trigger = 1


def test_first_spectrum_after_an_integration_time_change_has_it(device):
    device.integration_time_ms = 100
    assert device.saturated().any()  # Hg and Ar lines clip at 100 ms
    device.integration_time_ms = 1
    assert not device.saturated().any()
    assert device.intensities().max() < 16383
    assert spacing_ms(device) == pytest.approx(3.7, abs=0.1)  # the read-out of a frame is longer
    device.integration_time_ms = 20
    assert spacing_ms(device) == pytest.approx(20, abs=0.1)


def test_first_spectrum_after_an_averages_change_has_it(device):
    device.integration_time_ms = 10
    device.averages = 3
    assert spacing_ms(device) == pytest.approx(30, abs=0.1)
    assert device.averages == 3


def test_first_spectrum_after_a_pixel_range_change_has_it(device):
    device.pixel_range = (100, 199)
    assert device.pixel_range == (100, 199)
    assert device.intensities().shape == (100,)
    assert device.measure(3).counts.shape == (3, 100)


def test_first_spectrum_after_a_trigger_change_has_it(device):
    device.integration_time_ms = 1
    device.trigger = mx7730.Trigger.EXTERNAL_EDGE
    assert device.trigger == mx7730.Trigger.EXTERNAL_EDGE
    assert spacing_ms(device) == pytest.approx(100, abs=2)  # the external source's 10 Hz
    device.trigger = mx7730.Trigger.SOFTWARE
    assert spacing_ms(device) == pytest.approx(3.7, abs=0.1)


def test_first_spectrum_after_a_dark_correction_change_has_it(device):
    device.integration_time_ms = 1
    device.io.digital_out[9] = 1  # the shutter: the dark level alone
    raw = device.intensities().mean()
    device.dark_correction = True
    assert device.dark_correction == 100
    corrected = device.intensities().mean()
    device.dark_correction = None
    assert device.dark_correction is None
    assert corrected < raw - 100
    assert device.intensities().mean() == pytest.approx(raw, rel=0.05)


def test_first_spectrum_after_a_smoothing_change_has_it(device):
    device.integration_time_ms = 1
    def roughness():
        return np.abs(np.diff(device.intensities())).mean()
    rough = roughness()
    device.smoothing = 5
    assert device.smoothing == 5
    assert roughness() < rough / 2
