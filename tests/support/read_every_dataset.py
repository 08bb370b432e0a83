# Reads every dataset of each HDF5 file given, whole, as an outside reader does: one line per
# dataset, "file:path dtype shape". Any dataset h5py cannot convert ends it with an error.
import sys

import h5py


def main():
    for name in sys.argv[1:]:
        with h5py.File(name, "r") as f:
            def read(path, item):
                if isinstance(item, h5py.Dataset):
                    value = item[()]
                    print(f"{name}:{path} {item.dtype} {getattr(value, 'shape', ())}")
            f.visititems(read)


if __name__ == "__main__":
    main()
