# The device list, opening and closing, what a device tells about itself, and failures.
import os
import signal
import subprocess
import threading

import numpy as np
import pytest

import mx7730
from conftest import OTHER_SERIAL, SERIAL


def test_list_devices_names_each_device_and_its_status():
    devices = mx7730.list_devices()
    assert [(d.serial_number, d.status) for d in devices] == [(SERIAL, "AVAILABLE"), (OTHER_SERIAL, "AVAILABLE")]
    assert isinstance(devices[0], mx7730.DeviceInfo)


def test_with_block_gives_the_device_back_also_on_an_exception():
    with pytest.raises(ZeroDivisionError):
        with mx7730.Spectrometer(SERIAL) as s:
            assert [d.status for d in mx7730.list_devices()][0] == "IN_USE_BY_APPLICATION"
            1 / 0
    assert mx7730.list_devices()[0].status == "AVAILABLE"
    s.close()  # again, without harm
    with pytest.raises(mx7730.DeviceError, match="closed"):
        s.intensities()


def test_a_device_open_twice_is_in_use():
    with mx7730.Spectrometer(SERIAL):
        with pytest.raises(mx7730.DeviceInUse, match=SERIAL):
            mx7730.Spectrometer(SERIAL)
        # The first one stays open and measures.
        with mx7730.Spectrometer.from_first_available() as other:
            assert other.serial_number == OTHER_SERIAL


def test_unknown_serial_number_is_a_device_error():
    with pytest.raises(mx7730.DeviceError, match="No device with serial number nope") as raised:
        mx7730.Spectrometer("nope")
    assert raised.value.operation == "MXS_GetList"


def test_device_error_carries_the_call_code_and_meaning(device):
    with pytest.raises(mx7730.DeviceError) as raised:
        device.io.digital_out[42] = 1
    assert (raised.value.operation, raised.value.code) == ("MXS_SetDigOut", -11)
    assert raised.value.meaning and raised.value.meaning in str(raised.value)


def test_read_only_properties(device):
    assert device.serial_number == SERIAL
    assert device.detector == ("TCD1304", 5)
    assert device.pixels == 3648
    assert set(device.versions) == {"fpga", "firmware", "library"} and all(device.versions.values())
    with pytest.raises(AttributeError):
        device.pixels = 10


def test_wavelengths_are_read_only_cached_and_those_of_the_command_line(device, tmp_path):
    wavelengths = device.wavelengths()
    assert wavelengths.dtype == np.float64 and wavelengths.shape == (3648,)
    assert not wavelengths.flags.writeable
    with pytest.raises(ValueError):
        wavelengths[0] = 1.0
    assert device.wavelengths() is wavelengths
    device.close()

    csv = tmp_path / "spectrum.csv"
    subprocess.run([os.environ["MX7730_CLI"], "measure", SERIAL, "-o", str(csv)], check=True, env=os.environ)
    rows = [line.split(",") for line in csv.read_text().splitlines() if line and not line.startswith("#")]
    at = rows[0].index("wavelength_nm")
    column = np.array([float(row[at]) for row in rows[1:]])
    np.testing.assert_allclose(column, wavelengths, rtol=0, atol=1e-4)


def test_ctrl_c_ends_a_measurement_and_the_with_block_still_gives_the_device_back():
    timer = threading.Timer(0.5, signal.pthread_kill, (threading.main_thread().ident, signal.SIGINT))
    with pytest.raises(KeyboardInterrupt):
        with mx7730.Spectrometer(SERIAL) as s:
            timer.start()
            s.measure(30000)
    assert mx7730.list_devices()[0].status == "AVAILABLE"
    with mx7730.Spectrometer(SERIAL) as s:
        assert s.measure(2).counts.shape == (2, 3648)
