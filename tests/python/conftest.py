# The module on the simulated library: a state folder of this run's own, made before the library
# is first used, which is when it reads its environment.
import os
import tempfile

import pytest

os.environ["MX7730_SIM_STATE_DIR"] = tempfile.mkdtemp(prefix="mx7730-python-")
os.environ.setdefault("MX7730_SIM_SEED", "7")
# The backups of the guarded write go below the user's data folder.
os.environ["XDG_DATA_HOME"] = tempfile.mkdtemp(prefix="mx7730-python-data-")
os.environ["XDG_CONFIG_HOME"] = tempfile.mkdtemp(prefix="mx7730-python-config-")

import mx7730  # noqa: E402

SERIAL = "2301001U1"        # TCD1304, 3648 pixels
OTHER_SERIAL = "2301002U2"  # ILX554, 2048 pixels


@pytest.fixture
def device():
    with mx7730.Spectrometer(SERIAL) as s:
        yield s
