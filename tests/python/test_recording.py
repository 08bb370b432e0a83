# Recording a run, reading it back as h5py reads it, and files that cannot be used.
import h5py
import numpy as np
import pytest

import mx7730
from conftest import SERIAL


def test_record_summary_and_the_file_as_h5py_reads_it(device, tmp_path):
    path = tmp_path / "run.h5"
    device.integration_time_ms = 2
    device.pixel_range = (10, 1009)
    summary = device.record(str(path), 25)
    assert summary["serialNumber"] == SERIAL and summary["file"] == str(path)
    assert (summary["spectraRecorded"], summary["spectraNotStored"], summary["measurementsWithoutSpectrum"]) == (25, 0, 0)
    assert summary["interrupted"] is False and summary["fileBytes"] > 0

    recording = mx7730.open_recording(str(path))
    with h5py.File(path, "r") as f:
        data = f["/entry/data"]
        np.testing.assert_array_equal(recording.counts, data["counts"][()])
        np.testing.assert_array_equal(recording.wavelength, data["wavelength"][()])
        np.testing.assert_array_equal(recording.timestamp, data["timestamp"][()])
        np.testing.assert_array_equal(recording.sequence, data["sequence"][()])
        np.testing.assert_array_equal(recording.saturated, data["saturated"][()] != 0)
    assert recording.counts.shape == (25, 1000)
    np.testing.assert_array_equal(recording.wavelength, device.wavelengths()[10:1010])
    assert recording.settings["IntegrationTime"] == 2 and recording.settings["StartPixel"] == 10
    assert recording.device["serial_number"] == SERIAL and recording.device["detector"] == ("TCD1304", 5)


def damaged_copy(tmp_path, device):
    good = tmp_path / "good.h5"
    device.record(str(good), 5)
    data = bytearray(good.read_bytes())
    damaged = tmp_path / "damaged.h5"
    damaged.write_bytes(data[: len(data) // 3])
    return damaged


@pytest.mark.parametrize("case", ["unwritable folder", "existing file", "a folder"])
def test_a_recording_that_cannot_be_written_is_an_os_error(device, tmp_path, case):
    path = {"unwritable folder": "/proc/mx7730/run.h5",
            "existing file": str(tmp_path / "there.h5"),
            "a folder": str(tmp_path)}[case]
    if case == "existing file":
        (tmp_path / "there.h5").write_bytes(b"kept")
    with pytest.raises(OSError):
        device.record(path, 3)
    if case == "existing file":
        assert (tmp_path / "there.h5").read_bytes() == b"kept"
    assert device.measure(1).counts.shape == (1, 3648)  # the device still measures


@pytest.mark.parametrize("content", [None, b"", b"not a recording at all", "damaged"])
def test_a_file_that_is_not_a_readable_recording_is_an_os_error(device, tmp_path, content):
    path = tmp_path / "bad.h5"
    if content == "damaged":
        path = damaged_copy(tmp_path, device)
    elif content is not None:
        path.write_bytes(content)
    with pytest.raises(OSError, match=".+"):
        mx7730.open_recording(str(path))
