# The wavelength calibration on the simulated board's lines, as the command line gives it.
import json
import os
import subprocess

import pytest

import mx7730
from conftest import SERIAL


def test_calibrate_gives_the_fit_of_the_command_line_and_writes_only_when_asked(device):
    device.integration_time_ms = 100
    before = device.eeprom["Detector.WaveLengthCalibration"]
    fit = device.calibrate(order=3)
    assert fit["serialNumber"] == SERIAL and fit["order"] == 3 and fit["written"] is False
    assert fit["rms"] < 0.05 and len(fit["lines"]) >= 6
    assert device.eeprom["Detector.WaveLengthCalibration"] == before
    device.close()

    cli = subprocess.run([os.environ["MX7730_CLI"], "calibrate", SERIAL, "--order", "3", "--json"],
                         check=True, capture_output=True, text=True, env=os.environ)
    assert set(json.loads(cli.stdout)) == set(fit)


def test_a_written_calibration_moves_the_axis():
    with mx7730.Spectrometer(SERIAL) as device:
        device.integration_time_ms = 100
        axis = device.wavelengths()
        fit = device.calibrate(order=2, write=True)
        assert fit["written"] is True and os.path.isfile(fit["backup"])
        assert device.eeprom["Detector.WaveLengthCalibration"][:3] == pytest.approx(fit["after"][:3], rel=1e-6)
        assert device.wavelengths() is not axis
        assert (device.wavelengths()[0], device.wavelengths()[-1]) == pytest.approx(
            (fit["wavelengthRange"]["first"], fit["wavelengthRange"]["last"]))
        with pytest.raises(ValueError, match="order is 1 to 4"):
            device.calibrate(order=7)
