// The checksum HDF5's Fletcher-32 filter appends to a chunk, for chunks the recording writer
// hands to HDF5 already filtered.
#pragma once

#include <cstddef>
#include <cstdint>

// Of `length` bytes taken as big-endian 16-bit words (an odd last byte as the high half of a
// word), with HDF5's reductions, so that HDF5 verifies it when the chunk is read.
uint32_t hdf5Fletcher32(const void *bytes, std::size_t length);
