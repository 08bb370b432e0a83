# The parameter record by its paths: reads, the guarded write, export and comparison.
import json
import os

import pytest


def test_fields_read_by_their_record_paths(device):
    assert device.eeprom["Detector.SensorType"] == 5
    assert device.eeprom["StandAlone.Meas.IntegrationTime"] == 100.0
    coefficients = device.eeprom["Detector.WaveLengthCalibration"]
    assert isinstance(coefficients, list) and len(coefficients) > 2
    assert device.eeprom["Detector.WaveLengthCalibration[1]"] == coefficients[1]
    with pytest.raises(KeyError):
        device.eeprom["Detector.NoSuchField"]


def test_update_writes_through_the_guard_and_diff_shows_it(device, tmp_path):
    before = tmp_path / "before.json"
    device.eeprom.export_json(str(before))
    assert json.loads(before.read_text())["fields"]["StandAlone.Meas.IntegrationTime"] == 100.0

    backup = device.eeprom.update({"StandAlone.Meas.IntegrationTime": 12.5, "StandAlone.Meas.NrOfAverages": 4})
    assert os.path.isfile(backup) and os.path.getsize(backup) == 49664
    assert device.eeprom["StandAlone.Meas.IntegrationTime"] == 12.5
    assert device.eeprom.diff(str(before)) == {
        "StandAlone.Meas.IntegrationTime": ("100.00", "12.50"),
        "StandAlone.Meas.NrOfAverages": ("1", "4"),
    }
    device.eeprom.update({"StandAlone.Meas.IntegrationTime": 100, "StandAlone.Meas.NrOfAverages": 1})
    assert device.eeprom.diff(str(before)) == {}


@pytest.mark.parametrize("fields, message", [
    ({"Detector.NoSuchField": 1}, "'Detector.NoSuchField' is not a field of the parameter record"),
    ({"StandAlone.Meas.IntegrationTime": "abc"}, "'abc' is not a valid floating point value"),
    ({"StandAlone.Meas.NrOfAverages": 10, "Detector.SensorType": 300}, "not a detector code from 1 to 18"),
])
def test_an_update_the_window_would_refuse_writes_nothing(device, tmp_path, fields, message):
    before = tmp_path / "before.json"
    device.eeprom.export_json(str(before))
    with pytest.raises(ValueError, match=message):
        device.eeprom.update(fields)
    assert device.eeprom.diff(str(before)) == {}


def test_files_that_cannot_be_written_or_read(device, tmp_path):
    with pytest.raises(OSError, match="Cannot write"):
        device.eeprom.export_json("/proc/mx7730/record.json")
    broken = tmp_path / "broken.json"
    broken.write_text("{ not json")
    with pytest.raises(OSError):
        device.eeprom.diff(str(broken))
    with pytest.raises(OSError):
        device.eeprom.diff(str(tmp_path / "missing.json"))
